/*
 * Checks the key table by lists of cases: each test pairs inputs with the result they must give
 * and loops over them, printing which row failed. Keys with modifiers go through pc_key_stroke,
 * typed characters through character_key_press and finished pairs through is_pc_key_pair. One test
 * goes a step further and pushes the strokes into a KeyQueue, then reads them back with
 * take_key_result, so it covers what a program finally receives. Rows share nothing but constants,
 * so their order does not matter.
 */
#include "screen/output/pc_key_table.h"

#include <gtest/gtest.h>

#include <string>

namespace screen {
namespace {

using Kind = PcKeyStroke::Kind;

// Num Lock is off here too, so keypad 8 under plain is the Up pair (0, 0x48).
constexpr KeyModifiers plain{};
constexpr KeyModifiers shift{.shift = true};
constexpr KeyModifiers ctrl{.ctrl = true};
constexpr KeyModifiers alt{.alt = true};
// Separate from alt because it selects a character: q with alt_gr expects text with scan code
// 0x10, while a letter with alt expects a finished pair with character 0.
constexpr KeyModifiers alt_gr{.alt_gr = true};
constexpr KeyModifiers num_lock{.num_lock = true};
// Shift undoes Num Lock on the keypad: keypad 8 is text under num_lock but the pair (0, 0x48)
// under both. Designated initialisers must keep the field order of KeyModifiers, so shift stands
// before num_lock.
constexpr KeyModifiers num_lock_shift{.shift = true, .num_lock = true};

struct StrokeCase {
    const char* name;
    KeyUsage key;
    // 0 where the case has no letter from the layout. With Ctrl this letter, not the key, decides
    // the character.
    char layout_letter;
    KeyModifiers modifiers;
    PcKeyStroke expected;
};

// Character first, then scan code. Both are bytes, so swapped arguments would compile without a
// warning sign.
PcKeyStroke pair(std::uint8_t character, std::uint8_t scan_code) { return {Kind::pair, {character, scan_code}}; }
// The character stays 0 because the stroke alone does not know it; such a row can only check the
// scan code that will go with the text.
PcKeyStroke text(std::uint8_t scan_code) { return {Kind::text, {0, scan_code}}; }
// Its key is (0, 0), the same as the Ctrl+Break pair, so only the kind tells the two apart.
const PcKeyStroke nothing{};

// Ctrl with a letter gives the letter's place in the alphabet: 'z' is 0x7A, less 0x60 is 0x1A. The
// scan code still follows the physical key, so 'a' on the q key expects (0x01, 0x10).
TEST(PcKeyTable, FollowsTheBiosKeyPairs) {
    // A modifier can move a key to another scan code: F1 is 0x3B alone, 0x54 with Shift, 0x5E with
    // Ctrl and 0x68 with Alt. F10 lies nine above F1, at 0x44 alone and 0x71 with Alt, but F11
    // starts a separate range at 0x85, so the step from F1 does not carry over to it.
    const StrokeCase cases[] = {
        {"a", KeyUsage::a, 'a', plain, text(0x1E)},
        {"Shift+a", KeyUsage::a, 'a', shift, text(0x1E)},
        {"Ctrl+a", KeyUsage::a, 'a', ctrl, pair(0x01, 0x1E)},
        {"Ctrl+z", KeyUsage::z, 'z', ctrl, pair(0x1A, 0x2C)},
        {"Ctrl+c is a character", KeyUsage::c, 'c', ctrl, pair(0x03, 0x2E)},
        {"Ctrl on the key a French layout has a on", KeyUsage::q, 'a', ctrl, pair(0x01, 0x10)},
        {"Alt+a", KeyUsage::a, 'a', alt, pair(0, 0x1E)},
        {"Alt+m", KeyUsage::m, 'm', alt, pair(0, 0x32)},
        {"AltGr+q picks a character", KeyUsage::q, 'q', alt_gr, text(0x10)},
        {"1", KeyUsage::digit_1, 0, plain, text(0x02)},
        {"Alt+1", KeyUsage::digit_1, 0, alt, pair(0, 0x78)},
        {"Alt+0", KeyUsage::digit_0, 0, alt, pair(0, 0x81)},
        {"Ctrl+2", KeyUsage::digit_2, 0, ctrl, pair(0, 0x03)},
        {"Ctrl+6", KeyUsage::digit_6, 0, ctrl, pair(0x1E, 0x07)},
        {"Ctrl+3 gives no key stroke", KeyUsage::digit_3, 0, ctrl, nothing},
        {"Ctrl+-", KeyUsage::minus, 0, ctrl, pair(0x1F, 0x0C)},
        {"Alt+=", KeyUsage::equals, 0, alt, pair(0, 0x83)},
        {"Enter", KeyUsage::enter, 0, plain, pair(0x0D, 0x1C)},
        {"Ctrl+Enter", KeyUsage::enter, 0, ctrl, pair(0x0A, 0x1C)},
        {"Alt+Enter", KeyUsage::enter, 0, alt, pair(0, 0x1C)},
        {"keypad Enter", KeyUsage::keypad_enter, 0, plain, pair(0x0D, 0x1C)},
        {"Escape", KeyUsage::escape, 0, plain, pair(0x1B, 0x01)},
        {"Backspace", KeyUsage::backspace, 0, plain, pair(0x08, 0x0E)},
        {"Ctrl+Backspace", KeyUsage::backspace, 0, ctrl, pair(0x7F, 0x0E)},
        {"Tab", KeyUsage::tab, 0, plain, pair(0x09, 0x0F)},
        {"Shift+Tab", KeyUsage::tab, 0, shift, pair(0, 0x0F)},
        {"Space", KeyUsage::space, 0, plain, text(0x39)},
        {"Ctrl+Space", KeyUsage::space, 0, ctrl, pair(0x20, 0x39)},
        {"Ctrl+[", KeyUsage::left_bracket, 0, ctrl, pair(0x1B, 0x1A)},
        {"F1", KeyUsage::f1, 0, plain, pair(0, 0x3B)},
        {"Shift+F1", KeyUsage::f1, 0, shift, pair(0, 0x54)},
        {"Ctrl+F1", KeyUsage::f1, 0, ctrl, pair(0, 0x5E)},
        {"Alt+F1", KeyUsage::f1, 0, alt, pair(0, 0x68)},
        {"F10", KeyUsage::f10, 0, plain, pair(0, 0x44)},
        {"Alt+F10", KeyUsage::f10, 0, alt, pair(0, 0x71)},
        {"F11", KeyUsage::f11, 0, plain, pair(0, 0x85)},
        {"Shift+F12", KeyUsage::f12, 0, shift, pair(0, 0x88)},
        {"Alt+F12", KeyUsage::f12, 0, alt, pair(0, 0x8C)},
        {"Up", KeyUsage::up, 0, plain, pair(0, 0x48)},
        {"Shift+Up", KeyUsage::up, 0, shift, pair(0, 0x48)},
        {"Ctrl+Up", KeyUsage::up, 0, ctrl, pair(0, 0x8D)},
        {"Ctrl+Left", KeyUsage::left, 0, ctrl, pair(0, 0x73)},
        {"Ctrl+PageUp", KeyUsage::page_up, 0, ctrl, pair(0, 0x84)},
        {"Ctrl+Home", KeyUsage::home, 0, ctrl, pair(0, 0x77)},
        {"Alt+Down", KeyUsage::down, 0, alt, pair(0, 0xA0)},
        {"Delete", KeyUsage::delete_forward, 0, plain, pair(0, 0x53)},
        {"keypad 8 with Num Lock", KeyUsage::keypad_8, 0, num_lock, text(0x48)},
        {"keypad 8 without Num Lock", KeyUsage::keypad_8, 0, plain, pair(0, 0x48)},
        {"Shift+keypad 8 with Num Lock", KeyUsage::keypad_8, 0, num_lock_shift, pair(0, 0x48)},
        {"Ctrl+keypad 4", KeyUsage::keypad_4, 0, ctrl, pair(0, 0x73)},
        {"keypad 5 without Num Lock", KeyUsage::keypad_5, 0, plain, pair(0, 0x4C)},
        {"keypad point without Num Lock", KeyUsage::keypad_period, 0, plain, pair(0, 0x53)},
        {"Alt+keypad 1", KeyUsage::keypad_1, 0, alt, nothing},
        {"keypad +", KeyUsage::keypad_plus, 0, plain, text(0x4E)},
        {"Ctrl+Print Screen", KeyUsage::print_screen, 0, ctrl, pair(0, 0x72)},
        {"Ctrl+Pause is Ctrl+Break", KeyUsage::pause, 0, ctrl, pair(0, 0)},
        {"Ctrl+Scroll Lock is Ctrl+Break", KeyUsage::scroll_lock, 0, ctrl, pair(0, 0)},
        {"Pause alone", KeyUsage::pause, 0, plain, nothing},
        {"Print Screen alone", KeyUsage::print_screen, 0, plain, nothing},
        {"left Shift", KeyUsage::left_shift, 0, shift, nothing},
        {"right Ctrl", KeyUsage::right_ctrl, 0, ctrl, nothing},
        {"left Alt", KeyUsage::left_alt, 0, alt, nothing},
        {"Caps Lock", KeyUsage::caps_lock, 0, plain, nothing},
        {"Num Lock", KeyUsage::num_lock, 0, plain, nothing},
        {"system key", KeyUsage::left_gui, 0, plain, nothing},
        // Keys the PC keyboard lacks: what they type comes without a scan code.
        {"menu key", static_cast<KeyUsage>(0x65), 0, plain, text(0)},
        {"volume key", static_cast<KeyUsage>(0x80), 0, plain, text(0)},
        {"Japanese backslash and underscore key", static_cast<KeyUsage>(0x87), 0, shift, text(0)},
        {"Japanese yen key", static_cast<KeyUsage>(0x89), 0, plain, text(0)},
        {"a key the host has no number for", KeyUsage::unknown, 0, plain, text(0)},
    };
    for (const StrokeCase& c : cases) {
        const PcKeyStroke got = pc_key_stroke(c.key, c.modifiers, c.layout_letter);
        // Kind and key are checked apart, so a failure tells whether the case was classed wrongly
        // or only its numbers differ.
        EXPECT_EQ(got.kind, c.expected.kind) << c.name;
        // The casts make the message show numbers, since a byte would be streamed as a character.
        EXPECT_EQ(got.key, c.expected.key) << c.name << ": got (" << int(got.key.character) << ", "
                                           << int(got.key.scan_code) << ")";
    }
}

// What the key poll makes of the pairs: the keys the programs must not end
// on are the ones the poll drops.
TEST(PcKeyTable, IgnoredKeysAreDroppedByTheKeyPoll) {
    const struct {
        const char* name;
        KeyUsage key;
        KeyModifiers modifiers;
        // Empty for a key the poll drops. Results that begin with a zero character are built from
        // a list of characters, because a string literal would end at that zero.
        std::string result;
    } cases[] = {
        {"Ctrl+Up", KeyUsage::up, ctrl, ""},
        {"Ctrl+Down", KeyUsage::down, ctrl, ""},
        {"Ctrl+Break", KeyUsage::pause, ctrl, ""},
        {"Alt+Enter", KeyUsage::enter, alt, ""},
        {"Alt+Escape", KeyUsage::escape, alt, ""},
        {"Up", KeyUsage::up, plain, std::string{'\0', '\x48'}},
        {"Ctrl+PageUp", KeyUsage::page_up, ctrl, std::string{'\0', '\x84'}},
        {"Alt+F12", KeyUsage::f12, alt, std::string{'\0', '\x8C'}},
        {"Escape", KeyUsage::escape, plain, "\x1B"},
        {"Ctrl+c", KeyUsage::c, ctrl, "\x03"},
    };
    for (const auto& c : cases) {
        // No layout letter is passed, so Ctrl+c falls back on the key's own letter and still gives
        // 0x03.
        const PcKeyStroke stroke = pc_key_stroke(c.key, c.modifiers);
        // Stops the test at once: a text stroke has character 0, and pushing it would look like a
        // key without a character.
        ASSERT_EQ(stroke.kind, Kind::pair) << c.name;
        // A new queue for each row, so that a key left behind by one cannot be taken as the result
        // of the next.
        KeyQueue queue;
        queue.push(stroke.key);
        EXPECT_EQ(take_key_result(queue), c.result) << c.name;
    }
}

// With several modifiers held the BIOS looks at Alt first, then Ctrl.
TEST(PcKeyTable, AltComesBeforeCtrlAndCtrlBeforeShift) {
    constexpr KeyModifiers ctrl_alt{.ctrl = true, .alt = true};
    constexpr KeyModifiers ctrl_shift{.shift = true, .ctrl = true};
    // Each row has a different answer under the modifier that must lose. Ctrl+Alt+F1 expects 0x68,
    // not Ctrl's 0x5E; Ctrl+Alt+3 expects 0x7A, though Ctrl+3 gives nothing; Ctrl+Shift+F3 expects
    // 0x60, two above Ctrl+F1, not Shift's 0x56.
    const StrokeCase cases[] = {
        {"Ctrl+Alt+Home", KeyUsage::home, 0, ctrl_alt, pair(0, 0x97)},
        {"Ctrl+Alt+F1", KeyUsage::f1, 0, ctrl_alt, pair(0, 0x68)},
        {"Ctrl+Alt+a", KeyUsage::a, 'a', ctrl_alt, pair(0, 0x1E)},
        {"Ctrl+Alt+3", KeyUsage::digit_3, 0, ctrl_alt, pair(0, 0x7A)},
        {"Ctrl+Shift+F3", KeyUsage::f3, 0, ctrl_shift, pair(0, 0x60)},
        {"Ctrl+Shift+a", KeyUsage::a, 'a', ctrl_shift, pair(0x01, 0x1E)},
        {"Alt+Shift+=", KeyUsage::equals, 0, {.shift = true, .alt = true}, pair(0, 0x83)},
    };
    for (const StrokeCase& c : cases) {
        EXPECT_EQ(pc_key_stroke(c.key, c.modifiers, c.layout_letter), c.expected) << c.name;
    }
}

// The scan code must come back unchanged, even when the character is replaced: the euro sign on
// 0x12 gives ('?', 0x12).
TEST(PcKeyTable, TypedCharactersAreKeyPressesEvenWithoutACodePage437Form) {
    const struct {
        char32_t code_point;
        std::uint8_t scan_code;
        // Empty means no key press at all, unlike '?'. It is expected for control characters,
        // among them 0x7F and 0x9B, for the surrogate 0xD800 and for 0x110000, which lies past the
        // last Unicode code point.
        std::optional<KeyPress> key;
    } cases[] = {
        {U'a', 0x1E, KeyPress{'a', 0x1E}},
        {U' ', 0x39, KeyPress{' ', 0x39}},
        {U'~', 0x29, KeyPress{'~', 0x29}},
        {U'\u00E9', 0x03, KeyPress{0x82, 0x03}},
        {U'\u00A3', 0, KeyPress{0x9C, 0}},
        {U'\u00A0', 0x39, KeyPress{0xFF, 0x39}},
        {U'\u00B2', 0, KeyPress{0xFD, 0}},
        {U'\u20AC', 0x12, KeyPress{'?', 0x12}},
        {U'\u00F8', 0, KeyPress{'?', 0}},
        {U'\u4E2D', 0, KeyPress{'?', 0}},
        {U'\U0001F600', 0, KeyPress{'?', 0}},
        {U'\0', 0, std::nullopt},
        {U'\r', 0x1C, std::nullopt},
        {0x7F, 0x0E, std::nullopt},
        {0x9B, 0, std::nullopt},
        {0xD800, 0, std::nullopt},
        {0x110000, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // The cast is needed because char32_t has no stream output of its own as a number.
        EXPECT_EQ(character_key_press(c.code_point, c.scan_code), c.key)
            << std::hex << static_cast<std::uint32_t>(c.code_point);
    }
}

TEST(PcKeyTable, KnowsThePairsThePcKeyboardDelivers) {
    // A character need not belong to its key: (0x82, 0x12) passes because 0x12 types text. ('a',
    // 0x3B) fails because that is F1's code, and ('a', 0x80) because that code only comes with
    // Alt. (0x0A, 0x24) passes as a table pair, Ctrl+j.
    const struct {
        KeyPress key;
        bool known;
    } cases[] = {
        {{'a', 0x1E}, true},  {{'?', 0}, true},   {{0x82, 0x12}, true}, {{0, 0x3B}, true},  {{0, 0x97}, true},
        {{0, 0}, true},       {{0x1B, 0x01}, true}, {{0x0A, 0x24}, true}, {{0, 0x01}, true},
        {{0, 0xE0}, false},   {{0, 0x45}, false}, {{'a', 0x3B}, false}, {{'a', 0x80}, false}, {{0x41, 0x01}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_pc_key_pair(c.key), c.known) << int(c.key.character) << "," << int(c.key.scan_code);
    }
}

}  // namespace
}  // namespace screen
