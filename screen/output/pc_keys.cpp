// The key pairs follow the PC BIOS's extended keyboard services, with the
// grey cursor keys' character 0xE0 given as 0 so that they read like their
// keypad twins. Alt is looked at before Ctrl, Ctrl before Shift, as the
// BIOS does.
#include "screen/output/pc_keys.h"

#include <array>

namespace screen {
namespace {

// A BIOS key word: scan code in the high byte, character in the low byte.
using KeyWord = std::uint16_t;
constexpr KeyWord no_key = 0xFFFF;
constexpr KeyWord from_text = 0xFFFE;

struct KeyRow {
    SDL_Scancode host;
    std::uint8_t scan_code;
    KeyWord normal, shift, ctrl, alt;
};

// Every key but the letters, the digit row and the keypad's digits.
constexpr KeyRow key_rows[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_MINUS, 0x0C, from_text, from_text, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS, 0x0D, from_text, from_text, no_key, 0x8300},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, 0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, from_text, from_text, 0x1A1B, 0x1A00},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, from_text, from_text, 0x1B1D, 0x1B00},
    {SDL_SCANCODE_RETURN, 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {SDL_SCANCODE_SEMICOLON, 0x27, from_text, from_text, no_key, 0x2700},
    {SDL_SCANCODE_APOSTROPHE, 0x28, from_text, from_text, no_key, 0x2800},
    {SDL_SCANCODE_GRAVE, 0x29, from_text, from_text, no_key, 0x2900},
    {SDL_SCANCODE_BACKSLASH, 0x2B, from_text, from_text, 0x2B1C, 0x2B00},
    {SDL_SCANCODE_COMMA, 0x33, from_text, from_text, no_key, 0x3300},
    {SDL_SCANCODE_PERIOD, 0x34, from_text, from_text, no_key, 0x3400},
    {SDL_SCANCODE_SLASH, 0x35, from_text, from_text, no_key, 0x3500},
    {SDL_SCANCODE_SPACE, 0x39, from_text, from_text, 0x3920, 0x3920},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, from_text, from_text, no_key, no_key},
    {SDL_SCANCODE_F1, 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, 0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, 0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, 0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, 0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, 0x40, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, 0x41, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, 0x42, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, 0x43, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x44, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11, 0x57, 0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12, 0x58, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {SDL_SCANCODE_HOME, 0x47, 0x4700, 0x4700, 0x7700, 0x9700},
    {SDL_SCANCODE_UP, 0x48, 0x4800, 0x4800, 0x8D00, 0x9800},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x4900, 0x4900, 0x8400, 0x9900},
    {SDL_SCANCODE_LEFT, 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {SDL_SCANCODE_RIGHT, 0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {SDL_SCANCODE_END, 0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {SDL_SCANCODE_DOWN, 0x50, 0x5000, 0x5000, 0x9100, 0xA000},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0x5100, 0x5100, 0x7600, 0xA100},
    {SDL_SCANCODE_INSERT, 0x52, 0x5200, 0x5200, 0x9200, 0xA200},
    {SDL_SCANCODE_DELETE, 0x53, 0x5300, 0x5300, 0x9300, 0xA300},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, from_text, from_text, 0x9500, 0xA400},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, from_text, from_text, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_MINUS, 0x4A, from_text, from_text, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_PLUS, 0x4E, from_text, from_text, 0x9000, 0x4E00},
    {SDL_SCANCODE_KP_ENTER, 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, no_key, no_key, 0x7200, no_key},
    // Ctrl+Break; on the oldest keyboards Break shares the Scroll Lock key.
    {SDL_SCANCODE_PAUSE, 0x00, no_key, no_key, 0x0000, no_key},
    {SDL_SCANCODE_SCROLLLOCK, 0x00, no_key, no_key, 0x0000, no_key},
};

// The keypad's digits and point: their scan codes, and the grey key each
// acts as while Num Lock is off (the 5 has no grey twin).
struct KeypadRow {
    SDL_Scancode host;
    std::uint8_t scan_code;
    SDL_Scancode grey;
};

constexpr KeypadRow keypad_rows[] = {
    {SDL_SCANCODE_KP_7, 0x47, SDL_SCANCODE_HOME},   {SDL_SCANCODE_KP_8, 0x48, SDL_SCANCODE_UP},
    {SDL_SCANCODE_KP_9, 0x49, SDL_SCANCODE_PAGEUP}, {SDL_SCANCODE_KP_4, 0x4B, SDL_SCANCODE_LEFT},
    {SDL_SCANCODE_KP_5, 0x4C, SDL_SCANCODE_UNKNOWN}, {SDL_SCANCODE_KP_6, 0x4D, SDL_SCANCODE_RIGHT},
    {SDL_SCANCODE_KP_1, 0x4F, SDL_SCANCODE_END},    {SDL_SCANCODE_KP_2, 0x50, SDL_SCANCODE_DOWN},
    {SDL_SCANCODE_KP_3, 0x51, SDL_SCANCODE_PAGEDOWN}, {SDL_SCANCODE_KP_0, 0x52, SDL_SCANCODE_INSERT},
    {SDL_SCANCODE_KP_PERIOD, 0x53, SDL_SCANCODE_DELETE},
};
constexpr KeyRow keypad_five{SDL_SCANCODE_KP_5, 0x4C, 0x4C00, 0x4C00, 0x8F00, no_key};

// PC scan codes of the letters A to Z, in the order of the host's scancodes.
constexpr std::array<std::uint8_t, 26> letter_scan_codes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

const KeyRow* find_row(SDL_Scancode scancode) {
    for (const KeyRow& row : key_rows) {
        if (row.host == scancode) return &row;
    }
    return nullptr;
}

PcKeyStroke stroke_of(KeyWord word, std::uint8_t scan_code) {
    if (word == no_key) return {};
    if (word == from_text) return {PcKeyStroke::Kind::text, {0, scan_code}};
    return {PcKeyStroke::Kind::pair, {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)}};
}

PcKeyStroke stroke_of(const KeyRow& row, HostModifiers modifiers) {
    if (modifiers.alt) return stroke_of(row.alt, row.scan_code);
    if (modifiers.ctrl) return stroke_of(row.ctrl, row.scan_code);
    // A third-level shift picks a character where the key has text, and is
    // no modifier for the others.
    if (modifiers.alt_gr && row.normal == from_text) return stroke_of(from_text, row.scan_code);
    return stroke_of(modifiers.shift ? row.shift : row.normal, row.scan_code);
}

PcKeyStroke letter_stroke(int letter, SDL_Keycode layout_key, HostModifiers modifiers) {
    const std::uint8_t scan_code = letter_scan_codes[static_cast<std::size_t>(letter)];
    if (modifiers.alt) return {PcKeyStroke::Kind::pair, {0, scan_code}};
    if (modifiers.ctrl) {
        const int control_letter = layout_key >= SDLK_a && layout_key <= SDLK_z ? layout_key - SDLK_a : letter;
        return {PcKeyStroke::Kind::pair, {static_cast<std::uint8_t>(control_letter + 1), scan_code}};
    }
    return {PcKeyStroke::Kind::text, {0, scan_code}};
}

// The digit row 1 to 9, 0: scan codes 02 to 0B, with Alt 78 to 81.
PcKeyStroke digit_stroke(int position, HostModifiers modifiers) {
    const auto scan_code = static_cast<std::uint8_t>(0x02 + position);
    if (modifiers.alt) return {PcKeyStroke::Kind::pair, {0, static_cast<std::uint8_t>(0x78 + position)}};
    if (modifiers.ctrl) {
        if (scan_code == 0x03) return {PcKeyStroke::Kind::pair, {0, 0x03}};
        if (scan_code == 0x07) return {PcKeyStroke::Kind::pair, {0x1E, 0x07}};
        return {};
    }
    return {PcKeyStroke::Kind::text, {0, scan_code}};
}

PcKeyStroke keypad_stroke(const KeypadRow& row, HostModifiers modifiers) {
    // Alt with keypad digits composes a character code in the BIOS and
    // gives no key stroke of its own.
    if (modifiers.alt) return {};
    const bool digits = modifiers.num_lock != modifiers.shift;
    if (digits && !modifiers.ctrl) return {PcKeyStroke::Kind::text, {0, row.scan_code}};
    HostModifiers as_cursor = modifiers;
    as_cursor.shift = false;
    const KeyRow* grey = row.grey == SDL_SCANCODE_UNKNOWN ? &keypad_five : find_row(row.grey);
    return stroke_of(*grey, as_cursor);
}

// Code page 437 from 128 to 255.
constexpr char32_t cp437_upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

PcKeyStroke pc_key_stroke(SDL_Scancode scancode, SDL_Keycode layout_key, HostModifiers modifiers) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return letter_stroke(scancode - SDL_SCANCODE_A, layout_key, modifiers);
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return digit_stroke(scancode - SDL_SCANCODE_1, modifiers);
    }
    for (const KeypadRow& row : keypad_rows) {
        if (row.host == scancode) return keypad_stroke(row, modifiers);
    }
    if (const KeyRow* row = find_row(scancode)) return stroke_of(*row, modifiers);
    return {};
}

std::optional<std::uint8_t> cp437_character(char32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
    for (std::size_t i = 0; i < 128; ++i) {
        if (cp437_upper[i] == code_point) return static_cast<std::uint8_t>(128 + i);
    }
    return std::nullopt;
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string code_points;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            ++i;
            continue;
        }
        char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        bool well_formed = true;
        for (int k = 1; k < length; ++k) {
            const auto follower = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((follower & 0xC0) != 0x80) well_formed = false;
            code_point = code_point << 6 | (follower & 0x3F);
        }
        if (!well_formed) {
            ++i;
            continue;
        }
        code_points.push_back(code_point);
        i += static_cast<std::size_t>(length);
    }
    return code_points;
}

}  // namespace screen
