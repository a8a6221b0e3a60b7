/*
 * Checks that a key press read from the page's code and key strings ends as the same key pair as
 * one read from SDL's scancode, keycode and text. The first test compares the physical key lookups
 * of both sides, and the second runs whole presses through both routes against one written result.
 * The last covers presses with no SDL counterpart, so only the page's route runs there. No state
 * is shared between the tests.
 */
#include "web/page_keys.h"

#include <gtest/gtest.h>

#include "screen/output/pc_keys.h"

namespace web {
namespace {

using screen::KeyModifiers;
using screen::KeyPress;

// The window's way to a key pair: the stroke of the SDL key, then for a key
// that types text the character SDL reported.
std::optional<KeyPress> window_key_press(SDL_Scancode scancode, SDL_Keycode layout_key, KeyModifiers modifiers,
                                         char32_t text) {
    // The stroke is worked out before the text is looked at, and its kind decides whether the text
    // matters at all.
    const screen::PcKeyStroke stroke = screen::pc_key_stroke(scancode, layout_key, modifiers);
    switch (stroke.kind) {
        // The pair is already complete here, so a text argument of 0 does no harm.
        case screen::PcKeyStroke::Kind::pair: return stroke.key;
        // Only the scan code is taken from the stroke; the character comes from the text. The euro
        // sign on the E key thus joins U+20AC with 0x12, and the expected pair is '?' with 0x12.
        case screen::PcKeyStroke::Kind::text: return screen::character_key_press(text, stroke.key.scan_code);
        case screen::PcKeyStroke::Kind::nothing: break;
    }
    // Reached for a stroke of kind nothing, the result the cases below expect for modifiers and
    // lock keys.
    return std::nullopt;
}

// Every physical key both sides know: the page's code names the key SDL's
// scancode names.
TEST(PageKeys, CodesNameTheKeysOfTheWindowsScancodes) {
    // Two codes may stand for one key: MetaLeft and OSLeft both have to match the left GUI
    // scancode, and likewise on the right.
    const struct {
        const char* code;
        SDL_Scancode scancode;
    } keys[] = {
        {"KeyA", SDL_SCANCODE_A}, {"KeyQ", SDL_SCANCODE_Q}, {"KeyZ", SDL_SCANCODE_Z},
        {"Digit1", SDL_SCANCODE_1}, {"Digit0", SDL_SCANCODE_0}, {"Enter", SDL_SCANCODE_RETURN},
        {"Escape", SDL_SCANCODE_ESCAPE}, {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Tab", SDL_SCANCODE_TAB},
        {"Space", SDL_SCANCODE_SPACE}, {"Minus", SDL_SCANCODE_MINUS}, {"Equal", SDL_SCANCODE_EQUALS},
        {"BracketLeft", SDL_SCANCODE_LEFTBRACKET}, {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
        {"Backslash", SDL_SCANCODE_BACKSLASH}, {"IntlHash", SDL_SCANCODE_NONUSHASH},
        {"Semicolon", SDL_SCANCODE_SEMICOLON}, {"Quote", SDL_SCANCODE_APOSTROPHE},
        {"Backquote", SDL_SCANCODE_GRAVE}, {"Comma", SDL_SCANCODE_COMMA}, {"Period", SDL_SCANCODE_PERIOD},
        {"Slash", SDL_SCANCODE_SLASH}, {"CapsLock", SDL_SCANCODE_CAPSLOCK}, {"F1", SDL_SCANCODE_F1},
        {"F10", SDL_SCANCODE_F10}, {"F11", SDL_SCANCODE_F11}, {"F12", SDL_SCANCODE_F12},
        {"PrintScreen", SDL_SCANCODE_PRINTSCREEN}, {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
        {"Pause", SDL_SCANCODE_PAUSE}, {"Insert", SDL_SCANCODE_INSERT}, {"Home", SDL_SCANCODE_HOME},
        {"PageUp", SDL_SCANCODE_PAGEUP}, {"Delete", SDL_SCANCODE_DELETE}, {"End", SDL_SCANCODE_END},
        {"PageDown", SDL_SCANCODE_PAGEDOWN}, {"ArrowRight", SDL_SCANCODE_RIGHT}, {"ArrowLeft", SDL_SCANCODE_LEFT},
        {"ArrowDown", SDL_SCANCODE_DOWN}, {"ArrowUp", SDL_SCANCODE_UP}, {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
        {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE}, {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
        {"NumpadSubtract", SDL_SCANCODE_KP_MINUS}, {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
        {"NumpadEnter", SDL_SCANCODE_KP_ENTER}, {"Numpad1", SDL_SCANCODE_KP_1}, {"Numpad0", SDL_SCANCODE_KP_0},
        {"Numpad9", SDL_SCANCODE_KP_9}, {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
        {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH}, {"ControlLeft", SDL_SCANCODE_LCTRL},
        {"ShiftLeft", SDL_SCANCODE_LSHIFT}, {"AltLeft", SDL_SCANCODE_LALT}, {"MetaLeft", SDL_SCANCODE_LGUI},
        {"OSLeft", SDL_SCANCODE_LGUI}, {"ControlRight", SDL_SCANCODE_RCTRL}, {"ShiftRight", SDL_SCANCODE_RSHIFT},
        {"AltRight", SDL_SCANCODE_RALT}, {"MetaRight", SDL_SCANCODE_RGUI}, {"OSRight", SDL_SCANCODE_RGUI},
    };
    // The rows hold no usage numbers. The expected value comes from the scancode lookup, so this
    // checks that the two sides agree, and the streamed code names the row that fails.
    for (const auto& key : keys) EXPECT_EQ(key_usage_of_code(key.code), screen::key_usage_of(key.scancode)) << key.code;
    // The last entry differs from KeyA only in case, so the lookup has to be case-sensitive. The
    // empty string stands for a key event without a code.
    for (const char* lacking : {"", "IntlRo", "AudioVolumeUp", "Fn", "keya"}) {
        EXPECT_EQ(key_usage_of_code(lacking), screen::KeyUsage::unknown) << lacking;
    }
}

// The same key press gives the same pair on the page as in the window.
TEST(PageKeys, KeyPressesGiveTheWindowsPairs) {
    const KeyModifiers none{};
    const KeyModifiers shift{.shift = true};
    const KeyModifiers ctrl{.ctrl = true};
    const KeyModifiers alt{.alt = true};
    const KeyModifiers alt_gr{.alt_gr = true};
    const KeyModifiers num_lock{.num_lock = true};
    // Each row describes one press twice, as the page reports it and as SDL does, with the single
    // pair both must give.
    const struct {
        const char* name;
        const char* code;
        const char* key;
        SDL_Scancode scancode;
        // The key under the current layout, which can differ from the scancode. In the French row
        // the scancode is Q and this is a, so Ctrl gives character 0x01 while the scan code stays
        // Q's 0x10.
        SDL_Keycode layout_key;
        KeyModifiers modifiers;
        // What SDL reports as typed, or 0 for none; it is read only when the stroke is of the text
        // kind.
        char32_t text;
        // Character first, then scan code. A character of 0 marks a key known by its scan code
        // alone, which modifiers can change: Up is 0x48, Ctrl+Up 0x8D.
        std::optional<KeyPress> expected;
    } cases[] = {
        {"a", "KeyA", "a", SDL_SCANCODE_A, SDLK_a, none, U'a', KeyPress{'a', 0x1E}},
        {"Shift+a", "KeyA", "A", SDL_SCANCODE_A, SDLK_a, shift, U'A', KeyPress{'A', 0x1E}},
        {"Ctrl+a on a French layout's Q key", "KeyQ", "a", SDL_SCANCODE_Q, SDLK_a, ctrl, 0, KeyPress{0x01, 0x10}},
        {"Alt+x", "KeyX", "x", SDL_SCANCODE_X, SDLK_x, alt, 0, KeyPress{0, 0x2D}},
        {"AltGr+e typing a euro sign, which code page 437 lacks", "KeyE", "\u20AC", SDL_SCANCODE_E, SDLK_e, alt_gr,
         U'\u20AC', KeyPress{'?', 0x12}},
        {"a German layout's sharp s", "Minus", "\u00DF", SDL_SCANCODE_MINUS, SDLK_MINUS, none, U'\u00DF',
         KeyPress{0xE1, 0x0C}},
        {"Enter", "Enter", "Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, none, 0, KeyPress{0x0D, 0x1C}},
        {"Escape", "Escape", "Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, none, 0, KeyPress{0x1B, 0x01}},
        {"F1", "F1", "F1", SDL_SCANCODE_F1, SDLK_F1, none, 0, KeyPress{0, 0x3B}},
        {"F11", "F11", "F11", SDL_SCANCODE_F11, SDLK_F11, none, 0, KeyPress{0, 0x85}},
        {"Up", "ArrowUp", "ArrowUp", SDL_SCANCODE_UP, SDLK_UP, none, 0, KeyPress{0, 0x48}},
        {"Ctrl+Up", "ArrowUp", "ArrowUp", SDL_SCANCODE_UP, SDLK_UP, ctrl, 0, KeyPress{0, 0x8D}},
        {"keypad 8 with Num Lock", "Numpad8", "8", SDL_SCANCODE_KP_8, SDLK_KP_8, num_lock, U'8', KeyPress{'8', 0x48}},
        {"keypad 8 without Num Lock", "Numpad8", "ArrowUp", SDL_SCANCODE_KP_8, SDLK_KP_8, none, 0,
         KeyPress{0, 0x48}},
        {"Shift alone", "ShiftLeft", "Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, shift, 0, std::nullopt},
        {"Ctrl alone", "ControlRight", "Control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, ctrl, 0, std::nullopt},
        {"Caps Lock", "CapsLock", "CapsLock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, none, 0, std::nullopt},
        {"Num Lock", "NumLock", "NumLock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, none, 0, std::nullopt},
        {"the GUI key", "MetaLeft", "Meta", SDL_SCANCODE_LGUI, SDLK_LGUI, none, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each route is compared with the written pair rather than with the other route, so a
        // failure shows which one departed from it.
        EXPECT_EQ(page_key_press(c.code, c.key, c.modifiers), c.expected) << c.name;
        EXPECT_EQ(window_key_press(c.scancode, c.layout_key, c.modifiers, c.text), c.expected) << c.name;
    }
}

// Keys the window never sees: a dead key types nothing yet; a key the PC
// lacks and a virtual keyboard's key without a code still type their
// character, with no scan code.
TEST(PageKeys, PageOnlyKeys) {
    // BracketLeft is a key the table knows, so it is the key value Dead that has to stop this
    // press.
    EXPECT_EQ(page_key_press("BracketLeft", "Dead", {}), std::nullopt);
    EXPECT_EQ(page_key_press("IntlRo", "\\", {}), (KeyPress{'\\', 0}));
    EXPECT_EQ(page_key_press("", "q", {}), (KeyPress{'q', 0}));
    // Unidentified is a name and not a typed character, and with no code either there is nothing
    // to build a pair from.
    EXPECT_EQ(page_key_press("", "Unidentified", {}), std::nullopt);
}

}  // namespace
}  // namespace web
