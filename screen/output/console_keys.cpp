/*
 * Translates a console key event into the form the shared key table takes. console_key_press names
 * the physical key from the scan code and the extended flag, converts the modifier flags, then
 * adjusts the character, which depends on the modifiers already being known. The resulting
 * TypedKey goes to pc_key_press, whose answer is returned unchanged, empty or not.
 */
#include "screen/output/console_keys.h"

namespace screen {
namespace {

using Key = KeyUsage;
using Flag = platform::ConsoleKey;

// Scan codes 0x00 to 0x58 of keys without the E0 prefix.
constexpr Key plain_keys[0x59] = {
    Key::unknown, Key::escape, Key::digit_1, Key::digit_2, Key::digit_3, Key::digit_4, Key::digit_5,
    Key::digit_6, Key::digit_7, Key::digit_8, Key::digit_9, Key::digit_0, Key::minus, Key::equals,
    Key::backspace, Key::tab,
    Key::q, Key::w, Key::e, Key::r, Key::t, Key::y, Key::u, Key::i, Key::o, Key::p,  // 0x10
    Key::left_bracket, Key::right_bracket, Key::enter, Key::left_ctrl,
    Key::a, Key::s, Key::d, Key::f, Key::g, Key::h, Key::j, Key::k, Key::l,  // 0x1E
    Key::semicolon, Key::apostrophe, Key::grave, Key::left_shift, Key::backslash,
    Key::z, Key::x, Key::c, Key::v, Key::b, Key::n, Key::m,  // 0x2C
    Key::comma, Key::period, Key::slash, Key::right_shift, Key::keypad_multiply, Key::left_alt, Key::space,
    Key::caps_lock,
    Key::f1, Key::f2, Key::f3, Key::f4, Key::f5, Key::f6, Key::f7, Key::f8, Key::f9, Key::f10,  // 0x3B
    Key::pause, Key::scroll_lock,  // 0x45: NumLock comes with the extended flag
    Key::keypad_7, Key::keypad_8, Key::keypad_9, Key::keypad_minus,  // 0x47
    Key::keypad_4, Key::keypad_5, Key::keypad_6, Key::keypad_plus,
    Key::keypad_1, Key::keypad_2, Key::keypad_3, Key::keypad_0, Key::keypad_period,  // 0x4F
    Key::unknown, Key::unknown, Key::non_us_backslash, Key::f11, Key::f12,  // 0x54
};

struct ExtendedKey {
    std::uint16_t scan_code;
    Key key;
};

// These codes are sparse and partly overlap the plain ones, hence a searched list: 0x48 is keypad
// 8 in plain_keys but Up here.
constexpr ExtendedKey extended_keys[] = {
    {0x1C, Key::keypad_enter}, {0x1D, Key::right_ctrl}, {0x35, Key::keypad_divide}, {0x37, Key::print_screen},
    {0x38, Key::right_alt},    {0x45, Key::num_lock},   {0x47, Key::home},          {0x48, Key::up},
    {0x49, Key::page_up},      {0x4B, Key::left},       {0x4D, Key::right},         {0x4F, Key::end},
    {0x50, Key::down},         {0x51, Key::page_down},  {0x52, Key::insert},        {0x53, Key::delete_forward},
    {0x5B, Key::left_gui},     {0x5C, Key::right_gui},
};

}  // namespace

KeyUsage key_usage_of_scan_code(std::uint16_t scan_code, bool extended) {
    // The bound check keeps codes from 0x59 up out of the array; an extended code never falls back
    // to the plain table.
    if (!extended) return scan_code < std::size(plain_keys) ? plain_keys[scan_code] : Key::unknown;
    for (const ExtendedKey& row : extended_keys) {
        if (row.scan_code == scan_code) return row.key;
    }
    return Key::unknown;
}

KeyModifiers key_modifiers_of_console(std::uint32_t control_state) {
    const bool right_alt = (control_state & Flag::right_alt) != 0;
    const bool left_alt = (control_state & Flag::left_alt) != 0;
    const bool left_ctrl = (control_state & Flag::left_ctrl) != 0;
    const bool right_ctrl = (control_state & Flag::right_ctrl) != 0;
    KeyModifiers modifiers;
    // Right Alt and left Ctrl together count as AltGr alone, so the two lines below leave them out
    // of alt and ctrl. Left Alt or right Ctrl held as well still counts.
    modifiers.alt_gr = right_alt && left_ctrl;
    modifiers.alt = left_alt || (right_alt && !modifiers.alt_gr);
    modifiers.ctrl = right_ctrl || (left_ctrl && !modifiers.alt_gr);
    modifiers.shift = (control_state & Flag::shift) != 0;
    modifiers.num_lock = (control_state & Flag::num_lock_on) != 0;
    return modifiers;
}

std::optional<KeyPress> console_key_press(const platform::ConsoleKey& key) {
    TypedKey typed;
    typed.key = key_usage_of_scan_code(key.scan_code, (key.control_state & Flag::extended) != 0);
    typed.modifiers = key_modifiers_of_console(key.control_state);
    typed.character = key.character;
    // With Ctrl a letter comes as its control character: the table wants the
    // layout's letter, other control characters come from their keys.
    if (typed.character >= 1 && typed.character <= 26 && typed.modifiers.ctrl) {
        // Ctrl+C arrives as 3 and becomes 'a' + 3 - 1, 'c'. The test for Ctrl keeps a plain Enter,
        // 13, from becoming 'm'.
        typed.character = U'a' + typed.character - 1;
    } else if (typed.character < 0x20 || typed.character == 0x7F) {
        // Enter, Esc or Tab pressed alone ends here: the character is cleared and the key alone
        // identifies the press.
        typed.character = 0;
    }
    return pc_key_press(typed);
}

}  // namespace screen
