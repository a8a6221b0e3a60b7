/// \file
/// The 8 × 8 character shapes the display draws text with: one glyph for
/// each of the 256 character codes, as the PC's ROM font provides them.
#pragma once

#include <array>
#include <cstdint>

#include "vga_demos/config.h"

namespace screen {

/// The glyphs, 256 codes × 8 bytes: byte 8 × code + r is scan line r
/// (0 = top) of that code's glyph; bit 7 is its leftmost pixel.
VGA_DEMOS_API extern const std::array<std::uint8_t, 2048> rom_font;

/// Scan line `scan_line` of the glyph for `code`: bit 7 is the leftmost of
/// its 8 pixels. `scan_line` must be 0 (the top) to 7; any other value reads
/// outside the glyph's 8 bytes, and outside the table for the last codes.
inline std::uint8_t rom_font_byte(std::uint8_t code, int scan_line) {
    return rom_font[8 * code + scan_line];
}

}  // namespace screen
