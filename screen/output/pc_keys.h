// How an SDL key press becomes the PC keyboard's key pair: the physical key
// and modifiers into the shared table, the layout's letter for Ctrl.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include "screen/output/pc_key_table.h"

namespace screen {

// SDL's scancodes number the keys by their USB HID usage.
KeyUsage key_usage_of(SDL_Scancode scancode);

// The modifiers of SDL's modifier state.
KeyModifiers key_modifiers_of(std::uint16_t sdl_modifiers);

// layout_key is what the layout has on that physical key; it gives the
// character of Ctrl with a letter, for which SDL produces no text.
PcKeyStroke pc_key_stroke(SDL_Scancode scancode, SDL_Keycode layout_key, KeyModifiers modifiers);

}  // namespace screen
