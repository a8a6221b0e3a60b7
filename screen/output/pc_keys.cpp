/*
 * Translates SDL's scancode, modifier bits and layout key into the arguments of the shared table's
 * pc_key_stroke.
 */
#include "screen/output/pc_keys.h"

namespace screen {

KeyUsage key_usage_of(SDL_Scancode scancode) {
    // Beyond the keyboard page SDL numbers keys of its own.
    if (scancode < 0 || scancode > static_cast<int>(KeyUsage::right_gui)) return KeyUsage::unknown;
    // The result may have no enumerator, as with 0x65; the table must accept such values.
    return static_cast<KeyUsage>(scancode);
}

// Each mask but KMOD_MODE and KMOD_NUM covers the left and right key.
KeyModifiers key_modifiers_of(std::uint16_t sdl_modifiers) {
    KeyModifiers modifiers;
    modifiers.shift = (sdl_modifiers & KMOD_SHIFT) != 0;
    modifiers.ctrl = (sdl_modifiers & KMOD_CTRL) != 0;
    modifiers.alt = (sdl_modifiers & KMOD_ALT) != 0;
    modifiers.alt_gr = (sdl_modifiers & KMOD_MODE) != 0;
    modifiers.num_lock = (sdl_modifiers & KMOD_NUM) != 0;
    return modifiers;
}

PcKeyStroke pc_key_stroke(SDL_Scancode scancode, SDL_Keycode layout_key, KeyModifiers modifiers) {
    // SDLK_a to SDLK_z equal the ASCII letters, so the cast keeps the letter.
    const char layout_letter = layout_key >= SDLK_a && layout_key <= SDLK_z ? static_cast<char>(layout_key) : 0;
    return pc_key_stroke(key_usage_of(scancode), modifiers, layout_letter);
}

}  // namespace screen
