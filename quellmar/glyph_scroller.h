// The text side of quellmar: the message, the next character to load, and
// the grid of on/off cells into which each character is drawn three times
// enlarged and which moves up one line a frame.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quellmar {

class GlyphScroller {
public:
    static constexpr int line_count = 225;
    static constexpr int across_count = 33;
    // Lines 200 to 223 receive a loaded character; line 224 stays clear.
    static constexpr int load_line = 200;
    static constexpr int glyph_size = 24;  // a character is 24 lines by 24 across
    static constexpr std::int16_t frames_per_glyph = 24;

    // Positions 1 to 159 of the message are characters 0 to 158 here. The
    // three bytes 0xAD are kept as their own literal so that the following
    // letters are not read as hex digits.
    static constexpr std::string_view message_text{
        "        "
        "I think I have something to tell you right now... But it is this twisted life that makes it "
        "difficult... Oh, man, you got me puzzled."
        " "
        "\xAD\xAD\xAD"
        "BYE!!!"
        "        "};

    // Scan line scan_line (0 = top) of the 8 x 8 glyph of code; bit 7 is the
    // leftmost pixel.
    static std::uint8_t font_byte(std::uint8_t code, int scan_line);

    // Loads the next character every 24th frame, starting with the first,
    // then moves the grid up one line.
    void advance_frame();

    std::int16_t cell_at(std::int16_t line, std::int16_t across) const {
        return glyph_cells_[line + line_count * across];
    }

    std::int16_t text_position() const { return text_position_; }
    std::int16_t glyph_clock() const { return glyph_clock_; }

private:
    void load_glyph(std::uint8_t code);
    void scroll_up();

    std::int16_t text_position_ = 1;
    std::int16_t glyph_clock_ = 0;
    // Cell (line, across) is element line + 225 * across.
    std::array<std::int16_t, line_count * across_count> glyph_cells_{};
};

}  // namespace quellmar
