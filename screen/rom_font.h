// The 8 x 8 character shapes the display draws text with: one glyph for each
// of the 256 character codes, as the PC's ROM font provides them.
#pragma once

#include <array>
#include <cstdint>

namespace screen {

// 256 codes x 8 bytes: byte 8 * code + r is scan line r (0 = top) of that code;
// bit 7 is the leftmost pixel.
extern const std::array<std::uint8_t, 2048> rom_font;

// Scan line scan_line (0 to 7) of the glyph for code.
inline std::uint8_t rom_font_byte(std::uint8_t code, int scan_line) {
    return rom_font[8 * code + scan_line];
}

}  // namespace screen
