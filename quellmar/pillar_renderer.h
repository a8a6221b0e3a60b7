// The turning, wobbling pillar of quellmar: two colour ramps, two phases
// that advance every frame, and the rows of the 31-pixel column in which both
// faces show the glyph buffer, with the blanking beside it.
#pragma once

#include <array>
#include <cstdint>

#include "quellmar/glyph_scroller.h"
#include "vga_demos/screen.h"

namespace quellmar {

struct PixelWrite {
    std::int16_t x;
    std::int16_t colour;
    // The glyph buffer's across position the colour was chosen by; -1 for
    // a blanking pixel.
    std::int16_t across;
    bool operator==(const PixelWrite&) const = default;
};

// The values a row's pixels are computed from.
struct RowShape {
    std::int16_t wobble = 0;
    double face_index = 0;
    float face_width = 0;
    std::int16_t left_face_last = 0;
};

// One row as it is drawn: its shape and its pixel writes in drawing order
// (left face, right face, right blanking, left blanking).
struct PillarRow : RowShape {
    static constexpr int max_writes = 44;

    int write_count = 0;
    std::array<PixelWrite, max_writes> writes{};
};

class PillarRenderer {
public:
    static constexpr std::int16_t row_count = 200;
    static constexpr std::int16_t text_ramp_first = 16;

    // Entries 16 to 31 (red 4i, green and blue 30) and 32 to 47 (grey 2i)
    // through the DAC ports.
    void load_ramps(screen::Screen& screen);

    // The per-frame phase steps, each stored in binary32 and wrapped to 0
    // once past pi and 2 pi.
    void advance_phases();

    // Rows 0 to 199, top first.
    void draw_frame(screen::Screen& screen);
    void draw_row(screen::Screen& screen, std::int16_t y) const;
    // What draw_row(y) writes, without writing it.
    PillarRow plan_row(std::int16_t y) const;
    // The row's wobble, face index and face widths.
    RowShape shape_row(std::int16_t y) const;

    GlyphScroller& scroller() { return scroller_; }
    const GlyphScroller& scroller() const { return scroller_; }
    float turn_phase() const { return turn_phase_; }
    float wobble_phase() const { return wobble_phase_; }

private:
    GlyphScroller scroller_;
    float turn_phase_ = 0;
    float wobble_phase_ = 0;
};

}  // namespace quellmar
