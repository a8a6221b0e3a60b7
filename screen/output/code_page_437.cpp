/*
 * Maps Unicode to code page 437 and splits UTF-8 into code points. The search table is built at
 * compile time by inverting upper_half, so a mapping is changed in that list alone.
 * decode_utf8_step keeps no state: its caller removes the bytes it consumed and calls again, and a
 * step of 0 bytes asks for more input. decode_utf8 runs that loop over a complete text.
 */
#include "screen/output/code_page_437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace screen {
namespace {

// Characters 128 to 255 of code page 437.
constexpr char32_t upper_half[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// (code point, character) sorted by code point, for a binary search.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 128> by_code_point = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 128> table{};
    for (int i = 0; i < 128; ++i) table[i] = {upper_half[i], static_cast<std::uint8_t>(128 + i)};
    // Pairs order by code point first, the order lower_bound relies on.
    std::sort(table.begin(), table.end());
    return table;
}();

}  // namespace

std::uint8_t cp437_from_unicode(char32_t code_point) {
    if (code_point < 128) return static_cast<std::uint8_t>(code_point);
    // The 0 sorts before any stored character, so U+00E9 lands exactly on its pair with 0x82.
    const auto found = std::lower_bound(by_code_point.begin(), by_code_point.end(),
                                        std::pair<char32_t, std::uint8_t>{code_point, 0});
    // An absent code point lands on the next larger one, U+20AC on U+2219, or past the end, which
    // must be ruled out before reading.
    if (found == by_code_point.end() || found->first != code_point) return 0;
    return found->second;
}

bool is_unicode_scalar(char32_t code_point) {
    return code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
}

Utf8Step decode_utf8_step(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return {1, lead};
    // The lead byte fixes the length and the range of the second byte, which
    // excludes overlong forms, surrogates and values beyond U+10FFFF.
    int length = 0;
    std::uint8_t second_low = 0x80, second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return {1, std::nullopt};
    }
    // Keeps the lead's payload bits: C3 A9 starts with 3, then 3 << 6 | 0x29 gives 0xE9.
    char32_t code_point = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        // Reached only while the bytes so far are valid, so E2 82 waits but E0 84 fails at once.
        if (static_cast<std::size_t>(i) >= text.size()) return {0, std::nullopt};
        const auto byte = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
        const std::uint8_t low = i == 1 ? second_low : 0x80, high = i == 1 ? second_high : 0xBF;
        // The offending byte is left unconsumed because it may start a character itself.
        if (byte < low || byte > high) return {static_cast<std::size_t>(i), std::nullopt};
        code_point = code_point << 6 | (byte & 0x3F);
    }
    return {static_cast<std::size_t>(length), code_point};
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string code_points;
    while (!text.empty()) {
        const Utf8Step step = decode_utf8_step(text);
        // Without this exit a cut character at the end would loop forever, since nothing is
        // removed.
        if (step.consumed == 0) break;
        if (step.code_point) code_points.push_back(*step.code_point);
        text.remove_prefix(step.consumed);
    }
    return code_points;
}

}  // namespace screen
