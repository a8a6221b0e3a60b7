/*
 * Turns a browser key event into the key press the program's queue understands. The event's code,
 * which names the physical key, is looked up in a fixed table to give a key usage; its key text
 * gives the typed character, if there is one. The two are worked out independently and joined with
 * the modifiers in page_key_press, which leaves the final decision to screen::pc_key_press.
 * Nothing here keeps state, so events can be translated in any order.
 */
#include "web/page_keys.h"

#include <string>

#include "screen/output/code_page_437.h"

namespace web {
namespace {

using screen::KeyUsage;

// One row of the table. Two codes may share a usage, as MetaLeft and OSLeft do, but a code should
// stand in one row only, since the search stops at the first match.
struct CodeUsage {
    std::string_view code;
    KeyUsage usage;
};

// The codes of the UI Events key code list that the PC keyboard has. The
// hash key of ISO layouts is reported as Backslash; some browsers call the
// GUI keys OSLeft and OSRight.
constexpr CodeUsage code_usages[] = {
    {"KeyA", KeyUsage::a}, {"KeyB", KeyUsage::b}, {"KeyC", KeyUsage::c}, {"KeyD", KeyUsage::d},
    {"KeyE", KeyUsage::e}, {"KeyF", KeyUsage::f}, {"KeyG", KeyUsage::g}, {"KeyH", KeyUsage::h},
    {"KeyI", KeyUsage::i}, {"KeyJ", KeyUsage::j}, {"KeyK", KeyUsage::k}, {"KeyL", KeyUsage::l},
    {"KeyM", KeyUsage::m}, {"KeyN", KeyUsage::n}, {"KeyO", KeyUsage::o}, {"KeyP", KeyUsage::p},
    {"KeyQ", KeyUsage::q}, {"KeyR", KeyUsage::r}, {"KeyS", KeyUsage::s}, {"KeyT", KeyUsage::t},
    {"KeyU", KeyUsage::u}, {"KeyV", KeyUsage::v}, {"KeyW", KeyUsage::w}, {"KeyX", KeyUsage::x},
    {"KeyY", KeyUsage::y}, {"KeyZ", KeyUsage::z},
    {"Digit1", KeyUsage::digit_1}, {"Digit2", KeyUsage::digit_2}, {"Digit3", KeyUsage::digit_3},
    {"Digit4", KeyUsage::digit_4}, {"Digit5", KeyUsage::digit_5}, {"Digit6", KeyUsage::digit_6},
    {"Digit7", KeyUsage::digit_7}, {"Digit8", KeyUsage::digit_8}, {"Digit9", KeyUsage::digit_9},
    {"Digit0", KeyUsage::digit_0},
    {"Enter", KeyUsage::enter}, {"Escape", KeyUsage::escape}, {"Backspace", KeyUsage::backspace},
    {"Tab", KeyUsage::tab}, {"Space", KeyUsage::space}, {"Minus", KeyUsage::minus}, {"Equal", KeyUsage::equals},
    {"BracketLeft", KeyUsage::left_bracket}, {"BracketRight", KeyUsage::right_bracket},
    {"Backslash", KeyUsage::backslash}, {"IntlHash", KeyUsage::non_us_hash}, {"Semicolon", KeyUsage::semicolon},
    {"Quote", KeyUsage::apostrophe}, {"Backquote", KeyUsage::grave}, {"Comma", KeyUsage::comma},
    {"Period", KeyUsage::period}, {"Slash", KeyUsage::slash}, {"CapsLock", KeyUsage::caps_lock},
    {"F1", KeyUsage::f1}, {"F2", KeyUsage::f2}, {"F3", KeyUsage::f3}, {"F4", KeyUsage::f4},
    {"F5", KeyUsage::f5}, {"F6", KeyUsage::f6}, {"F7", KeyUsage::f7}, {"F8", KeyUsage::f8},
    {"F9", KeyUsage::f9}, {"F10", KeyUsage::f10}, {"F11", KeyUsage::f11}, {"F12", KeyUsage::f12},
    {"PrintScreen", KeyUsage::print_screen}, {"ScrollLock", KeyUsage::scroll_lock}, {"Pause", KeyUsage::pause},
    {"Insert", KeyUsage::insert}, {"Home", KeyUsage::home}, {"PageUp", KeyUsage::page_up},
    {"Delete", KeyUsage::delete_forward}, {"End", KeyUsage::end}, {"PageDown", KeyUsage::page_down},
    {"ArrowRight", KeyUsage::right}, {"ArrowLeft", KeyUsage::left}, {"ArrowDown", KeyUsage::down},
    {"ArrowUp", KeyUsage::up}, {"NumLock", KeyUsage::num_lock},
    {"NumpadDivide", KeyUsage::keypad_divide}, {"NumpadMultiply", KeyUsage::keypad_multiply},
    {"NumpadSubtract", KeyUsage::keypad_minus}, {"NumpadAdd", KeyUsage::keypad_plus},
    {"NumpadEnter", KeyUsage::keypad_enter}, {"Numpad1", KeyUsage::keypad_1}, {"Numpad2", KeyUsage::keypad_2},
    {"Numpad3", KeyUsage::keypad_3}, {"Numpad4", KeyUsage::keypad_4}, {"Numpad5", KeyUsage::keypad_5},
    {"Numpad6", KeyUsage::keypad_6}, {"Numpad7", KeyUsage::keypad_7}, {"Numpad8", KeyUsage::keypad_8},
    {"Numpad9", KeyUsage::keypad_9}, {"Numpad0", KeyUsage::keypad_0}, {"NumpadDecimal", KeyUsage::keypad_period},
    {"IntlBackslash", KeyUsage::non_us_backslash},
    {"ControlLeft", KeyUsage::left_ctrl}, {"ShiftLeft", KeyUsage::left_shift}, {"AltLeft", KeyUsage::left_alt},
    {"MetaLeft", KeyUsage::left_gui}, {"OSLeft", KeyUsage::left_gui},
    {"ControlRight", KeyUsage::right_ctrl}, {"ShiftRight", KeyUsage::right_shift},
    {"AltRight", KeyUsage::right_alt}, {"MetaRight", KeyUsage::right_gui}, {"OSRight", KeyUsage::right_gui},
};

// KeyboardEvent.key is the typed character itself, or the name of a key
// that types none ("Shift", "ArrowUp", "Dead"): a name is longer than one
// character.
char32_t typed_character(std::string_view key) {
    // Counted in code points, not bytes: "é" takes two bytes in UTF-8 but is one character and is
    // kept, while "F1" has two and gives 0, meaning no character.
    const std::u32string code_points = screen::decode_utf8(key);
    return code_points.size() == 1 ? code_points[0] : 0;
}

}  // namespace

// Compares the whole code, case included, row by row; a code that is not in the table, the empty
// one too, gives unknown instead of failing.
KeyUsage key_usage_of_code(std::string_view code) {
    for (const CodeUsage& entry : code_usages) {
        if (entry.code == code) return entry.usage;
    }
    return KeyUsage::unknown;
}

// The usage follows the key's place and the character follows the layout: on a French keyboard the
// key with code "KeyA" types "q", so the press carries usage a and the character q. "ArrowUp"
// gives usage up and character 0. The result is empty whenever pc_key_press finds no press for the
// combination.
std::optional<screen::KeyPress> page_key_press(std::string_view code, std::string_view key,
                                               screen::KeyModifiers modifiers) {
    // A key the PC lacks, or one without a code (a virtual keyboard's),
    // still types its character.
    return screen::pc_key_press({key_usage_of_code(code), modifiers, typed_character(key)});
}

}  // namespace web
