// How a host key press becomes the PC keyboard's key pair: the scan code
// from the physical key, the character from the text the host's keyboard
// layout produced for it.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/keyboard.h"

namespace screen {

// The host's modifier state at a key press.
struct HostModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;      // either Alt key acting as Alt
    bool alt_gr = false;   // the layout's third-level shift: selects characters
    bool num_lock = false;
};

// What a key press gives the PC keyboard.
struct PcKeyStroke {
    enum class Kind {
        nothing,  // no BIOS key stroke: a modifier, a lock key, an unknown key
        pair,     // the whole key pair is known
        text,     // the character comes from the text the layout produces
    };
    Kind kind = Kind::nothing;
    // pair: the key pair; text: the scan code, with character 0.
    KeyPress key{0, 0};
    bool operator==(const PcKeyStroke&) const = default;
};

// layout_key is what the layout has on that physical key; it gives the
// character of Ctrl with a letter, for which the host produces no text.
PcKeyStroke pc_key_stroke(SDL_Scancode scancode, SDL_Keycode layout_key, HostModifiers modifiers);

// The code page 437 character of a Unicode code point, if it has one.
// Control characters have none: they come from their keys, not as text.
std::optional<std::uint8_t> cp437_character(char32_t code_point);

// The code points of UTF-8 text; malformed sequences are skipped.
std::u32string decode_utf8(std::string_view text);

}  // namespace screen
