/*
 * Runs SDL key presses through key_modifiers_of and the SDL form of pc_key_stroke and compares the
 * strokes that come out. The rows pick out what the translation itself can get wrong: left and
 * right modifiers, the layout's letter, and scancodes outside the table.
 */
#include "screen/output/pc_keys.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

using Kind = PcKeyStroke::Kind;

// The SDL side only names the key, its modifiers and the layout's letter;
// the pairs themselves are the shared table's.
TEST(PcKeys, SdlKeyPressesReachTheSharedTable) {
    // The French row presses the q key with the layout's 'a': scan code 0x10 comes from the
    // position, character 0x01 from the letter. SDL_SCANCODE_AUDIONEXT lies above right_gui and
    // becomes unknown, while the yen key keeps its number, yet both expect text with scan code 0.
    // The empty braces for left GUI mean a stroke of kind nothing.
    const struct {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode layout_key;
        std::uint16_t sdl_modifiers;
        PcKeyStroke expected;
    } cases[] = {
        {"a", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, {Kind::text, {0, 0x1E}}},
        {"right Ctrl with the letter of a French layout", SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL, {Kind::pair, {0x01, 0x10}}},
        {"Ctrl on a key the layout gives no letter", SDL_SCANCODE_A, SDLK_UNKNOWN, KMOD_LCTRL, {Kind::pair, {0x01, 0x1E}}},
        {"right Alt with left Ctrl: Alt first", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LCTRL | KMOD_RALT, {Kind::pair, {0, 0x97}}},
        {"right Shift+F3", SDL_SCANCODE_F3, SDLK_F3, KMOD_RSHIFT, {Kind::pair, {0, 0x56}}},
        {"AltGr picks a character", SDL_SCANCODE_E, SDLK_e, KMOD_MODE, {Kind::text, {0, 0x12}}},
        {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, {Kind::text, {0, 0x48}}},
        {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, {Kind::pair, {0, 0x48}}},
        {"Caps Lock held is no modifier", SDL_SCANCODE_F1, SDLK_F1, KMOD_CAPS, {Kind::pair, {0, 0x3B}}},
        {"a key numbered by SDL alone", SDL_SCANCODE_AUDIONEXT, SDLK_AUDIONEXT, KMOD_NONE, {Kind::text, {0, 0}}},
        {"the Japanese yen key", SDL_SCANCODE_INTERNATIONAL3, SDLK_UNKNOWN, KMOD_NONE, {Kind::text, {0, 0}}},
        {"the Japanese ro key with Shift", SDL_SCANCODE_INTERNATIONAL1, SDLK_UNKNOWN, KMOD_LSHIFT, {Kind::text, {0, 0}}},
        {"left GUI", SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI, {}},
    };
    for (const auto& c : cases) {
        // Compares kind and key together, so Ctrl+Break's pair could not pass for nothing.
        EXPECT_EQ(pc_key_stroke(c.scancode, c.layout_key, key_modifiers_of(c.sdl_modifiers)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace screen
