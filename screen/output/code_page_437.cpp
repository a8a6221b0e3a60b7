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
    std::sort(table.begin(), table.end());
    return table;
}();

}  // namespace

std::uint8_t cp437_from_unicode(char32_t code_point) {
    if (code_point < 128) return static_cast<std::uint8_t>(code_point);
    const auto found = std::lower_bound(by_code_point.begin(), by_code_point.end(),
                                        std::pair<char32_t, std::uint8_t>{code_point, 0});
    if (found == by_code_point.end() || found->first != code_point) return 0;
    return found->second;
}

}  // namespace screen
