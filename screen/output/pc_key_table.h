// Another input side turns each key press into a TypedKey for pc_key_press, or, when the key and its
// text arrive apart, calls pc_key_stroke and then character_key_press with the text's character.
//
// The one table of the PC keyboard's key pairs (character code, scan code)
// for every physical key and modifier state, shared by every input side so
// that a key gives the same pair wherever it was typed. Keys are named by
// their USB HID keyboard usage, a numbering that every host keyboard
// interface can be mapped to; this file depends on nothing but the core.
#pragma once

#include <cstdint>
#include <optional>

#include "vga_demos/keyboard.h"

namespace screen {

// USB HID usage page 7 (keyboard and keypad), the keys the PC keyboard has.
enum class KeyUsage : std::uint16_t {
    unknown = 0x00,
    a = 0x04, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    digit_1 = 0x1E, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9, digit_0,
    enter = 0x28,
    escape = 0x29,
    backspace = 0x2A,
    tab = 0x2B,
    space = 0x2C,
    minus = 0x2D,
    equals = 0x2E,
    left_bracket = 0x2F,
    right_bracket = 0x30,
    backslash = 0x31,
    non_us_hash = 0x32,
    semicolon = 0x33,
    apostrophe = 0x34,
    grave = 0x35,
    comma = 0x36,
    period = 0x37,
    slash = 0x38,
    caps_lock = 0x39,
    f1 = 0x3A, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    print_screen = 0x46,
    scroll_lock = 0x47,
    pause = 0x48,
    insert = 0x49,
    home = 0x4A,
    page_up = 0x4B,
    delete_forward = 0x4C,
    end = 0x4D,
    page_down = 0x4E,
    right = 0x4F,
    left = 0x50,
    down = 0x51,
    up = 0x52,
    num_lock = 0x53,
    keypad_divide = 0x54,
    keypad_multiply = 0x55,
    keypad_minus = 0x56,
    keypad_plus = 0x57,
    keypad_enter = 0x58,
    keypad_1 = 0x59, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8, keypad_9, keypad_0,
    keypad_period = 0x63,
    non_us_backslash = 0x64,
    left_ctrl = 0xE0,
    left_shift = 0xE1,
    left_alt = 0xE2,
    left_gui = 0xE3,
    right_ctrl = 0xE4,
    right_shift = 0xE5,
    right_alt = 0xE6,
    right_gui = 0xE7,
};

// The modifier state at a key press.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;      // either Alt key acting as Alt
    bool alt_gr = false;   // the layout's third-level shift: selects characters
    bool num_lock = false;
};

// What a key press gives the PC keyboard.
struct PcKeyStroke {
    enum class Kind {
        nothing,  // no BIOS key stroke: a modifier, a lock key, a combination the BIOS drops
        pair,     // the whole key pair is known
        text,     // the character comes from the text the layout produces (scan code 0 for a
                  // key the PC keyboard lacks)
    };
    Kind kind = Kind::nothing;
    // pair: the key pair; text: the scan code, with character 0.
    KeyPress key{0, 0};
    bool operator==(const PcKeyStroke&) const = default;
};

// Shift, Ctrl, Alt, the system keys, Caps Lock and Num Lock: keys that
// change what the others give and give nothing themselves.
bool is_modifier_or_lock(KeyUsage key);

// layout_letter is the letter 'a' to 'z' the layout has on that key, 0 for
// none; it gives the character of Ctrl with a letter, for which a host
// produces no text. Without one the key's own letter is used.
PcKeyStroke pc_key_stroke(KeyUsage key, KeyModifiers modifiers, char layout_letter = 0);

// The key pair of a character typed on a key with this scan code (0 when
// the character came without a key of its own). A character that code page
// 437 lacks still is a key press: it gives "?", the character code page
// conversions put for what they cannot show. Control characters give none:
// they come from their keys, not as text.
std::optional<KeyPress> character_key_press(char32_t code_point, std::uint8_t scan_code);

// A key press as an input side knows it: the physical key (unknown for a
// character that came without one), the modifiers, and the character the
// layout typed (0 for none).
struct TypedKey {
    KeyUsage key = KeyUsage::unknown;
    KeyModifiers modifiers{};
    char32_t character = 0;
};

// The pair of a whole key press: the table's pair, or for a key that types
// text its character; none for a key the PC keyboard gives nothing for.
std::optional<KeyPress> pc_key_press(const TypedKey& typed);

// Whether the PC keyboard can deliver this pair: a pair of the table, or a
// character with the scan code of a key that types text, or with 0.
bool is_pc_key_pair(KeyPress key);

}  // namespace screen
