#include "quellmar/glyph_scroller.h"

#include <algorithm>

#include "vga_demos/real.h"
#include "vga_demos/rom_font.h"

namespace quellmar {

static_assert(GlyphScroller::message_text.size() == 159);
static_assert(GlyphScroller::message_text[8] == 'I' && GlyphScroller::message_text[140] == '.' &&
              GlyphScroller::message_text[145] == 'B');

// Codes from 128 up are read from the same table as the first 128, as the
// ROM address formula reads whatever follows them.
std::uint8_t GlyphScroller::font_byte(std::uint8_t code, int scan_line) {
    return screen::rom_font_byte(code, scan_line);
}

void GlyphScroller::advance_frame() {
    if (glyph_clock_ == 0) {
        const auto code = static_cast<std::uint8_t>(message_text[text_position_ - 1]);
        text_position_ = text_position_ == 159 ? 1 : screen::int_add(text_position_, 1);
        load_glyph(code);
    }
    scroll_up();
    glyph_clock_ = screen::int_mod(screen::int_add(glyph_clock_, 1), frames_per_glyph);
}

// Bit b of scan line r becomes the 3 x 3 block at lines 200 + 3r and across
// positions 3 * (7 - b), so the glyph stands upright and unmirrored. Every
// cell of lines 200 to 223, across 0 to 23, is written.
void GlyphScroller::load_glyph(std::uint8_t code) {
    for (int r = 0; r < 8; ++r) {
        std::uint8_t bits = font_byte(code, r);
        for (int b = 0; b < 8; ++b) {
            const std::int16_t v = bits & 1;
            bits = static_cast<std::uint8_t>(bits >> 1);
            for (int k = 0; k < 3; ++k) {
                for (int m = 0; m < 3; ++m) {
                    glyph_cells_[load_line + 3 * r + k + line_count * (3 * (7 - b) + m)] = v;
                }
            }
        }
    }
}

// Lines 1 to 223 move to 0 to 222 in across positions 0 to 23; line 223
// keeps its content. The lines of one across position are contiguous, so
// each position moves as one block.
void GlyphScroller::scroll_up() {
    for (int j = 0; j < glyph_size; ++j) {
        std::int16_t* column = &glyph_cells_[line_count * j];
        std::copy(column + 1, column + load_line + glyph_size, column);
    }
}

}  // namespace quellmar
