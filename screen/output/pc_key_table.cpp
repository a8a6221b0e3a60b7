// The key pairs follow the PC BIOS's extended keyboard services, with the
// grey cursor keys' character 0xE0 given as 0 so that they read like their
// keypad twins. Alt is looked at before Ctrl, Ctrl before Shift, as the
// BIOS does.
#include "screen/output/pc_key_table.h"

#include <array>
#include <bitset>

#include "screen/output/code_page_437.h"

namespace screen {
namespace {

// A BIOS key word: scan code in the high byte, character in the low byte.
using KeyWord = std::uint16_t;
constexpr KeyWord no_key = 0xFFFF;
constexpr KeyWord from_text = 0xFFFE;

struct KeyRow {
    KeyUsage key;
    std::uint8_t scan_code;
    KeyWord normal, shift, ctrl, alt;
};

// Every key but the letters, the digit row and the keypad's digits.
constexpr KeyRow key_rows[] = {
    {KeyUsage::escape, 0x01, 0x011B, 0x011B, 0x011B, 0x0100},
    {KeyUsage::minus, 0x0C, from_text, from_text, 0x0C1F, 0x8200},
    {KeyUsage::equals, 0x0D, from_text, from_text, no_key, 0x8300},
    {KeyUsage::backspace, 0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {KeyUsage::tab, 0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {KeyUsage::left_bracket, 0x1A, from_text, from_text, 0x1A1B, 0x1A00},
    {KeyUsage::right_bracket, 0x1B, from_text, from_text, 0x1B1D, 0x1B00},
    {KeyUsage::enter, 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {KeyUsage::semicolon, 0x27, from_text, from_text, no_key, 0x2700},
    {KeyUsage::apostrophe, 0x28, from_text, from_text, no_key, 0x2800},
    {KeyUsage::grave, 0x29, from_text, from_text, no_key, 0x2900},
    {KeyUsage::backslash, 0x2B, from_text, from_text, 0x2B1C, 0x2B00},
    // The ISO keyboard's key beside Enter sits where the US backslash is.
    {KeyUsage::non_us_hash, 0x2B, from_text, from_text, 0x2B1C, 0x2B00},
    {KeyUsage::comma, 0x33, from_text, from_text, no_key, 0x3300},
    {KeyUsage::period, 0x34, from_text, from_text, no_key, 0x3400},
    {KeyUsage::slash, 0x35, from_text, from_text, no_key, 0x3500},
    {KeyUsage::space, 0x39, from_text, from_text, 0x3920, 0x3920},
    {KeyUsage::non_us_backslash, 0x56, from_text, from_text, no_key, no_key},
    {KeyUsage::f1, 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {KeyUsage::f2, 0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {KeyUsage::f3, 0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {KeyUsage::f4, 0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {KeyUsage::f5, 0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {KeyUsage::f6, 0x40, 0x4000, 0x5900, 0x6300, 0x6D00},
    {KeyUsage::f7, 0x41, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {KeyUsage::f8, 0x42, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {KeyUsage::f9, 0x43, 0x4300, 0x5C00, 0x6600, 0x7000},
    {KeyUsage::f10, 0x44, 0x4400, 0x5D00, 0x6700, 0x7100},
    {KeyUsage::f11, 0x57, 0x8500, 0x8700, 0x8900, 0x8B00},
    {KeyUsage::f12, 0x58, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {KeyUsage::home, 0x47, 0x4700, 0x4700, 0x7700, 0x9700},
    {KeyUsage::up, 0x48, 0x4800, 0x4800, 0x8D00, 0x9800},
    {KeyUsage::page_up, 0x49, 0x4900, 0x4900, 0x8400, 0x9900},
    {KeyUsage::left, 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {KeyUsage::right, 0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {KeyUsage::end, 0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {KeyUsage::down, 0x50, 0x5000, 0x5000, 0x9100, 0xA000},
    {KeyUsage::page_down, 0x51, 0x5100, 0x5100, 0x7600, 0xA100},
    {KeyUsage::insert, 0x52, 0x5200, 0x5200, 0x9200, 0xA200},
    {KeyUsage::delete_forward, 0x53, 0x5300, 0x5300, 0x9300, 0xA300},
    {KeyUsage::keypad_divide, 0x35, from_text, from_text, 0x9500, 0xA400},
    {KeyUsage::keypad_multiply, 0x37, from_text, from_text, 0x9600, 0x3700},
    {KeyUsage::keypad_minus, 0x4A, from_text, from_text, 0x8E00, 0x4A00},
    {KeyUsage::keypad_plus, 0x4E, from_text, from_text, 0x9000, 0x4E00},
    {KeyUsage::keypad_enter, 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    {KeyUsage::print_screen, 0x37, no_key, no_key, 0x7200, no_key},
    // Ctrl+Break; on the oldest keyboards Break shares the Scroll Lock key.
    {KeyUsage::pause, 0x00, no_key, no_key, 0x0000, no_key},
    {KeyUsage::scroll_lock, 0x00, no_key, no_key, 0x0000, no_key},
};

// The keypad's digits and point: their scan codes, and the grey key each
// acts as while Num Lock is off (the 5 has no grey twin).
struct KeypadRow {
    KeyUsage key;
    std::uint8_t scan_code;
    KeyUsage grey;
};

constexpr KeypadRow keypad_rows[] = {
    {KeyUsage::keypad_7, 0x47, KeyUsage::home},    {KeyUsage::keypad_8, 0x48, KeyUsage::up},
    {KeyUsage::keypad_9, 0x49, KeyUsage::page_up}, {KeyUsage::keypad_4, 0x4B, KeyUsage::left},
    {KeyUsage::keypad_5, 0x4C, KeyUsage::unknown}, {KeyUsage::keypad_6, 0x4D, KeyUsage::right},
    {KeyUsage::keypad_1, 0x4F, KeyUsage::end},     {KeyUsage::keypad_2, 0x50, KeyUsage::down},
    {KeyUsage::keypad_3, 0x51, KeyUsage::page_down}, {KeyUsage::keypad_0, 0x52, KeyUsage::insert},
    {KeyUsage::keypad_period, 0x53, KeyUsage::delete_forward},
};
constexpr KeyRow keypad_five{KeyUsage::keypad_5, 0x4C, 0x4C00, 0x4C00, 0x8F00, no_key};

// PC scan codes of the letters A to Z.
constexpr std::array<std::uint8_t, 26> letter_scan_codes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr int usage_of(KeyUsage key) { return static_cast<int>(key); }

const KeyRow* find_row(KeyUsage key) {
    for (const KeyRow& row : key_rows) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

PcKeyStroke stroke_of(KeyWord word, std::uint8_t scan_code) {
    if (word == no_key) return {};
    if (word == from_text) return {PcKeyStroke::Kind::text, {0, scan_code}};
    return {PcKeyStroke::Kind::pair, {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)}};
}

PcKeyStroke stroke_of(const KeyRow& row, KeyModifiers modifiers) {
    if (modifiers.alt) return stroke_of(row.alt, row.scan_code);
    if (modifiers.ctrl) return stroke_of(row.ctrl, row.scan_code);
    // A third-level shift picks a character where the key has text, and is
    // no modifier for the others.
    if (modifiers.alt_gr && row.normal == from_text) return stroke_of(from_text, row.scan_code);
    return stroke_of(modifiers.shift ? row.shift : row.normal, row.scan_code);
}

PcKeyStroke letter_stroke(int letter, KeyModifiers modifiers, char layout_letter) {
    const std::uint8_t scan_code = letter_scan_codes[static_cast<std::size_t>(letter)];
    if (modifiers.alt) return {PcKeyStroke::Kind::pair, {0, scan_code}};
    if (modifiers.ctrl) {
        const int control_letter = layout_letter >= 'a' && layout_letter <= 'z' ? layout_letter - 'a' : letter;
        return {PcKeyStroke::Kind::pair, {static_cast<std::uint8_t>(control_letter + 1), scan_code}};
    }
    return {PcKeyStroke::Kind::text, {0, scan_code}};
}

// The digit row 1 to 9, 0: scan codes 02 to 0B, with Alt 78 to 81.
PcKeyStroke digit_stroke(int position, KeyModifiers modifiers) {
    const auto scan_code = static_cast<std::uint8_t>(0x02 + position);
    if (modifiers.alt) return {PcKeyStroke::Kind::pair, {0, static_cast<std::uint8_t>(0x78 + position)}};
    if (modifiers.ctrl) {
        if (scan_code == 0x03) return {PcKeyStroke::Kind::pair, {0, 0x03}};
        if (scan_code == 0x07) return {PcKeyStroke::Kind::pair, {0x1E, 0x07}};
        return {};
    }
    return {PcKeyStroke::Kind::text, {0, scan_code}};
}

PcKeyStroke keypad_stroke(const KeypadRow& row, KeyModifiers modifiers) {
    // Alt with keypad digits composes a character code in the BIOS and
    // gives no key stroke of its own.
    if (modifiers.alt) return {};
    const bool digits = modifiers.num_lock != modifiers.shift;
    if (digits && !modifiers.ctrl) return {PcKeyStroke::Kind::text, {0, row.scan_code}};
    KeyModifiers as_cursor = modifiers;
    as_cursor.shift = false;
    const KeyRow* grey = row.grey == KeyUsage::unknown ? &keypad_five : find_row(row.grey);
    return stroke_of(*grey, as_cursor);
}

// Every pair the table gives and every scan code that comes with text,
// found by asking the table for each key in each modifier state.
struct KnownPairs {
    std::bitset<65536> pairs;
    std::bitset<256> text_scan_codes;
};

KnownPairs find_known_pairs() {
    KnownPairs known;
    known.text_scan_codes.set(0);
    for (int usage = 0; usage <= usage_of(KeyUsage::right_gui); ++usage) {
        for (int state = 0; state < 32; ++state) {
            const KeyModifiers modifiers{(state & 1) != 0, (state & 2) != 0, (state & 4) != 0, (state & 8) != 0,
                                         (state & 16) != 0};
            const PcKeyStroke stroke = pc_key_stroke(static_cast<KeyUsage>(usage), modifiers);
            if (stroke.kind == PcKeyStroke::Kind::pair) known.pairs.set(stroke.key.scan_code << 8 | stroke.key.character);
            if (stroke.kind == PcKeyStroke::Kind::text) known.text_scan_codes.set(stroke.key.scan_code);
        }
    }
    return known;
}

}  // namespace

bool is_modifier_or_lock(KeyUsage key) {
    return key == KeyUsage::caps_lock || key == KeyUsage::num_lock ||
           (usage_of(key) >= usage_of(KeyUsage::left_ctrl) && usage_of(key) <= usage_of(KeyUsage::right_gui));
}

PcKeyStroke pc_key_stroke(KeyUsage key, KeyModifiers modifiers, char layout_letter) {
    const int usage = usage_of(key);
    if (usage >= usage_of(KeyUsage::a) && usage <= usage_of(KeyUsage::z)) {
        return letter_stroke(usage - usage_of(KeyUsage::a), modifiers, layout_letter);
    }
    if (usage >= usage_of(KeyUsage::digit_1) && usage <= usage_of(KeyUsage::digit_0)) {
        return digit_stroke(usage - usage_of(KeyUsage::digit_1), modifiers);
    }
    for (const KeypadRow& row : keypad_rows) {
        if (row.key == key) return keypad_stroke(row, modifiers);
    }
    if (const KeyRow* row = find_row(key)) return stroke_of(*row, modifiers);
    if (is_modifier_or_lock(key)) return {};
    // A key the PC keyboard lacks (the extra keys of a Japanese layout) has
    // no scan code, but what it types still is a key press.
    return {PcKeyStroke::Kind::text, {0, 0}};
}

std::optional<KeyPress> character_key_press(char32_t code_point, std::uint8_t scan_code) {
    constexpr std::uint8_t unknown_character = '?';
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
    if (control || !is_unicode_scalar(code_point)) return std::nullopt;
    const std::uint8_t character = cp437_from_unicode(code_point);
    return KeyPress{character != 0 ? character : unknown_character, scan_code};
}

std::optional<KeyPress> pc_key_press(const TypedKey& typed) {
    const char32_t c = typed.character;
    const char layout_letter = c >= U'a' && c <= U'z' ? static_cast<char>(c)
                             : c >= U'A' && c <= U'Z' ? static_cast<char>(c - U'A' + U'a')
                                                      : 0;
    const PcKeyStroke stroke = pc_key_stroke(typed.key, typed.modifiers, layout_letter);
    switch (stroke.kind) {
        case PcKeyStroke::Kind::pair: return stroke.key;
        case PcKeyStroke::Kind::text: return character_key_press(c, stroke.key.scan_code);
        case PcKeyStroke::Kind::nothing: break;
    }
    return std::nullopt;
}

bool is_pc_key_pair(KeyPress key) {
    static const KnownPairs known = find_known_pairs();
    if (key.character != 0 && known.text_scan_codes.test(key.scan_code)) return true;
    return known.pairs.test(static_cast<std::size_t>(key.scan_code << 8 | key.character));
}

}  // namespace screen
