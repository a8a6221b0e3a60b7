#include "screen/output/pc_keys.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

using Kind = PcKeyStroke::Kind;

constexpr HostModifiers plain{};
constexpr HostModifiers shift{.shift = true};
constexpr HostModifiers ctrl{.ctrl = true};
constexpr HostModifiers alt{.alt = true};
constexpr HostModifiers alt_gr{.alt_gr = true};
constexpr HostModifiers num_lock{.num_lock = true};
constexpr HostModifiers num_lock_shift{.shift = true, .num_lock = true};

struct StrokeCase {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode layout_key;
    HostModifiers modifiers;
    PcKeyStroke expected;
};

PcKeyStroke pair(std::uint8_t character, std::uint8_t scan_code) { return {Kind::pair, {character, scan_code}}; }
PcKeyStroke text(std::uint8_t scan_code) { return {Kind::text, {0, scan_code}}; }
const PcKeyStroke nothing{};

TEST(PcKeyStroke, FollowsTheBiosKeyPairs) {
    const StrokeCase cases[] = {
        {"a", SDL_SCANCODE_A, SDLK_a, plain, text(0x1E)},
        {"Shift+a", SDL_SCANCODE_A, SDLK_a, shift, text(0x1E)},
        {"Ctrl+a", SDL_SCANCODE_A, SDLK_a, ctrl, pair(0x01, 0x1E)},
        {"Ctrl+z", SDL_SCANCODE_Z, SDLK_z, ctrl, pair(0x1A, 0x2C)},
        {"Ctrl+c is a character", SDL_SCANCODE_C, SDLK_c, ctrl, pair(0x03, 0x2E)},
        {"Ctrl on the key a French layout has a on", SDL_SCANCODE_Q, SDLK_a, ctrl, pair(0x01, 0x10)},
        {"Alt+a", SDL_SCANCODE_A, SDLK_a, alt, pair(0, 0x1E)},
        {"Alt+m", SDL_SCANCODE_M, SDLK_m, alt, pair(0, 0x32)},
        {"AltGr+q picks a character", SDL_SCANCODE_Q, SDLK_q, alt_gr, text(0x10)},
        {"1", SDL_SCANCODE_1, SDLK_1, plain, text(0x02)},
        {"Alt+1", SDL_SCANCODE_1, SDLK_1, alt, pair(0, 0x78)},
        {"Alt+0", SDL_SCANCODE_0, SDLK_0, alt, pair(0, 0x81)},
        {"Ctrl+2", SDL_SCANCODE_2, SDLK_2, ctrl, pair(0, 0x03)},
        {"Ctrl+6", SDL_SCANCODE_6, SDLK_6, ctrl, pair(0x1E, 0x07)},
        {"Ctrl+3 gives no key stroke", SDL_SCANCODE_3, SDLK_3, ctrl, nothing},
        {"Ctrl+-", SDL_SCANCODE_MINUS, SDLK_MINUS, ctrl, pair(0x1F, 0x0C)},
        {"Alt+=", SDL_SCANCODE_EQUALS, SDLK_EQUALS, alt, pair(0, 0x83)},
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, plain, pair(0x0D, 0x1C)},
        {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, ctrl, pair(0x0A, 0x1C)},
        {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, alt, pair(0, 0x1C)},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, plain, pair(0x0D, 0x1C)},
        {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, plain, pair(0x1B, 0x01)},
        {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, plain, pair(0x08, 0x0E)},
        {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, ctrl, pair(0x7F, 0x0E)},
        {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, plain, pair(0x09, 0x0F)},
        {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, shift, pair(0, 0x0F)},
        {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, plain, text(0x39)},
        {"Ctrl+Space", SDL_SCANCODE_SPACE, SDLK_SPACE, ctrl, pair(0x20, 0x39)},
        {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, ctrl, pair(0x1B, 0x1A)},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, plain, pair(0, 0x3B)},
        {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, shift, pair(0, 0x54)},
        {"Ctrl+F1", SDL_SCANCODE_F1, SDLK_F1, ctrl, pair(0, 0x5E)},
        {"Alt+F1", SDL_SCANCODE_F1, SDLK_F1, alt, pair(0, 0x68)},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, plain, pair(0, 0x44)},
        {"Alt+F10", SDL_SCANCODE_F10, SDLK_F10, alt, pair(0, 0x71)},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, plain, pair(0, 0x85)},
        {"Shift+F12", SDL_SCANCODE_F12, SDLK_F12, shift, pair(0, 0x88)},
        {"Alt+F12", SDL_SCANCODE_F12, SDLK_F12, alt, pair(0, 0x8C)},
        {"Up", SDL_SCANCODE_UP, SDLK_UP, plain, pair(0, 0x48)},
        {"Shift+Up", SDL_SCANCODE_UP, SDLK_UP, shift, pair(0, 0x48)},
        {"Ctrl+Up", SDL_SCANCODE_UP, SDLK_UP, ctrl, pair(0, 0x8D)},
        {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, ctrl, pair(0, 0x73)},
        {"Ctrl+PageUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, ctrl, pair(0, 0x84)},
        {"Ctrl+Home", SDL_SCANCODE_HOME, SDLK_HOME, ctrl, pair(0, 0x77)},
        {"Alt+Down", SDL_SCANCODE_DOWN, SDLK_DOWN, alt, pair(0, 0xA0)},
        {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, plain, pair(0, 0x53)},
        {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, num_lock, text(0x48)},
        {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, plain, pair(0, 0x48)},
        {"Shift+keypad 8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, num_lock_shift, pair(0, 0x48)},
        {"Ctrl+keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, ctrl, pair(0, 0x73)},
        {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, SDLK_KP_5, plain, pair(0, 0x4C)},
        {"keypad point without Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, plain, pair(0, 0x53)},
        {"Alt+keypad 1", SDL_SCANCODE_KP_1, SDLK_KP_1, alt, nothing},
        {"keypad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, plain, text(0x4E)},
        {"Ctrl+Print Screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, ctrl, pair(0, 0x72)},
        {"Ctrl+Pause is Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, ctrl, pair(0, 0)},
        {"Ctrl+Scroll Lock is Ctrl+Break", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, ctrl, pair(0, 0)},
        {"Pause alone", SDL_SCANCODE_PAUSE, SDLK_PAUSE, plain, nothing},
        {"Print Screen alone", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, plain, nothing},
        {"left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, shift, nothing},
        {"right Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, ctrl, nothing},
        {"left Alt", SDL_SCANCODE_LALT, SDLK_LALT, alt, nothing},
        {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, plain, nothing},
        {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, plain, nothing},
        {"system key", SDL_SCANCODE_LGUI, SDLK_LGUI, plain, nothing},
        {"menu key", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, plain, nothing},
        {"volume key", SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, plain, nothing},
    };
    for (const StrokeCase& c : cases) {
        const PcKeyStroke got = pc_key_stroke(c.scancode, c.layout_key, c.modifiers);
        EXPECT_EQ(got.kind, c.expected.kind) << c.name;
        EXPECT_EQ(got.key, c.expected.key) << c.name << ": got (" << int(got.key.character) << ", "
                                           << int(got.key.scan_code) << ")";
    }
}

// What the key poll makes of the pairs: the keys the programs must not end
// on are the ones the poll drops.
TEST(PcKeyStroke, IgnoredKeysAreDroppedByTheKeyPoll) {
    const struct {
        const char* name;
        SDL_Scancode scancode;
        HostModifiers modifiers;
        std::string result;
    } cases[] = {
        {"Ctrl+Up", SDL_SCANCODE_UP, ctrl, ""},
        {"Ctrl+Down", SDL_SCANCODE_DOWN, ctrl, ""},
        {"Ctrl+Break", SDL_SCANCODE_PAUSE, ctrl, ""},
        {"Alt+Enter", SDL_SCANCODE_RETURN, alt, ""},
        {"Alt+Escape", SDL_SCANCODE_ESCAPE, alt, ""},
        {"Up", SDL_SCANCODE_UP, plain, std::string{'\0', '\x48'}},
        {"Ctrl+PageUp", SDL_SCANCODE_PAGEUP, ctrl, std::string{'\0', '\x84'}},
        {"Alt+F12", SDL_SCANCODE_F12, alt, std::string{'\0', '\x8C'}},
        {"Escape", SDL_SCANCODE_ESCAPE, plain, "\x1B"},
        {"Ctrl+c", SDL_SCANCODE_C, ctrl, "\x03"},
    };
    for (const auto& c : cases) {
        const PcKeyStroke stroke = pc_key_stroke(c.scancode, SDLK_UNKNOWN, c.modifiers);
        ASSERT_EQ(stroke.kind, Kind::pair) << c.name;
        KeyQueue queue;
        queue.push(stroke.key);
        EXPECT_EQ(take_key_result(queue), c.result) << c.name;
    }
}

TEST(Cp437Character, MapsPrintableTextAndDropsTheRest) {
    const struct {
        char32_t code_point;
        std::optional<std::uint8_t> character;
    } cases[] = {
        {U' ', 0x20},     {U'a', 0x61},     {U'~', 0x7E},     {U'\u00C7', 0x80}, {U'\u00E9', 0x82},
        {U'\u00A3', 0x9C}, {U'\u2591', 0xB0}, {U'\u03B1', 0xE0}, {U'\u00DF', 0xE1}, {U'\u00B2', 0xFD},
        {U'\u00A0', 0xFF}, {U'\0', std::nullopt}, {U'\r', std::nullopt}, {0x7F, std::nullopt},
        {U'\u20AC', std::nullopt}, {U'\u4E2D', std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437_character(c.code_point), c.character) << std::hex << static_cast<std::uint32_t>(c.code_point);
    }
}

TEST(DecodeUtf8, DecodesEveryLengthAndSkipsMalformedBytes) {
    EXPECT_EQ(decode_utf8("a"), U"a");
    EXPECT_EQ(decode_utf8("\xC3\xA9"), U"\u00E9");
    EXPECT_EQ(decode_utf8("\xE2\x82\xAC"), U"\u20AC");
    EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80"), U"\U0001F600");
    EXPECT_EQ(decode_utf8("a\xC3\xA9z"), U"a\u00E9z");
    EXPECT_EQ(decode_utf8("\xFF" "b"), U"b");
    EXPECT_EQ(decode_utf8("\xC3" "b"), U"b");
    EXPECT_EQ(decode_utf8("c\xE2\x82"), U"c");
}

}  // namespace
}  // namespace screen
