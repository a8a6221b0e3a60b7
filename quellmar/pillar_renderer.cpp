#include "quellmar/pillar_renderer.h"

#include "vga_demos/real.h"

namespace quellmar {

using screen::Real;
using screen::round_int;

namespace {

constexpr float turn_step = 0.1F;
constexpr float wobble_step = 0.05F;
constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;
constexpr double four_pi = 12.566370614359172;
constexpr double half_pi = 1.5707963267948966;

// The column's left edge with no wobble, and the right face's, one less
// because the right face skips the pixel index after the left face's last.
// The left blanking counts from the same 139, so m = -4 is x = 135, the
// column's left edge at wobble -5.
constexpr std::int16_t left_face_x = 140;
constexpr std::int16_t right_face_x = 139;
constexpr std::int16_t left_blank_x = 139;

void add_write(PillarRow& row, std::int16_t x, std::int16_t colour, std::int16_t across) {
    row.writes[row.write_count++] = {x, colour, across};
}

}  // namespace

void PillarRenderer::load_ramps(screen::Screen& screen) {
    screen.port_out(screen::dac_write_index_port, text_ramp_first);
    for (std::int16_t i = 0; i <= 15; ++i) {
        screen.port_out(screen::dac_data_port, static_cast<std::uint8_t>(screen::int_mul(4, i)));
        screen.port_out(screen::dac_data_port, 30);
        screen.port_out(screen::dac_data_port, 30);
    }
    for (std::int16_t i = 0; i <= 15; ++i) {
        for (int component = 0; component < 3; ++component) {
            screen.port_out(screen::dac_data_port, static_cast<std::uint8_t>(screen::int_mul(2, i)));
        }
    }
}

void PillarRenderer::advance_phases() {
    turn_phase_ = screen::to_single(Real(turn_phase_) + Real(turn_step));
    if (Real(turn_phase_) > Real(pi)) turn_phase_ = 0;
    wobble_phase_ = screen::to_single(Real(wobble_phase_) + Real(wobble_step));
    if (Real(wobble_phase_) > Real(two_pi)) wobble_phase_ = 0;
}

void PillarRenderer::draw_frame(screen::Screen& screen) {
    for (std::int16_t y = 0; y < row_count; ++y) draw_row(screen, y);
}

void PillarRenderer::draw_row(screen::Screen& screen, std::int16_t y) const {
    const PillarRow row = plan_row(y);
    for (int i = 0; i < row.write_count; ++i) screen.set_pixel(row.writes[i].x, y, row.writes[i].colour);
}

// Every Real operation here and in plan_row is one extended-precision step
// in the formula's grouping; 2 * y and m * 32 are 16-bit integer products.
RowShape PillarRenderer::shape_row(std::int16_t y) const {
    RowShape shape;
    shape.wobble = round_int(screen::sine((Real(y) * Real(four_pi)) / Real(200) + Real(wobble_phase_)) * Real(5));
    shape.face_index =
        screen::to_double(screen::floor_real((Real(y) + (Real(turn_phase_) * Real(50)) / Real(half_pi)) / Real(50)));

    const Real t = Real(turn_phase_) + (Real(screen::int_mul(2, y)) * Real(pi)) / Real(200);
    const bool even_face = static_cast<int>(shape.face_index) % 2 == 0;
    shape.face_width =
        screen::to_single(screen::abs_real((even_face ? screen::sine(t) : screen::cosine(t)) * Real(32)));
    shape.left_face_last = round_int(Real(shape.face_width) - Real(1));
    return shape;
}

// Terms that do not depend on m (w / 4, 16 - w / 2, 32 - w and the like) are
// evaluated once per row: the same operations on the same operands give the
// same values in every pixel.
PillarRow PillarRenderer::plan_row(std::int16_t y) const {
    PillarRow row;
    static_cast<RowShape&>(row) = shape_row(y);
    const Real w(row.face_width);

    const std::int16_t left_x = screen::int_add(row.wobble, left_face_x);
    const std::int16_t right_x = screen::int_add(row.wobble, right_face_x);

    // The loop runs only for w >= 0.5, so w is never 0 inside it.
    if (row.left_face_last >= 0) {
        const Real shade_base = w / Real(4) + Real(32);
        const Real text_base = w / Real(4) + Real(16);
        const Real slope = Real(16) - w / Real(2);
        const screen::RealDivisor by_w(w);
        for (std::int16_t m = 0; m <= row.left_face_last; ++m) {
            const std::int16_t j = round_int(Real(screen::int_mul(m, 32)) / by_w);
            const Real rise = (slope * Real(m)) / by_w;
            const Real base = scroller_.cell_at(y, j) == 0 ? shade_base : text_base;
            add_write(row, screen::int_add(m, left_x), round_int(base + rise), j);
        }
    }

    // The loop runs only for w < 30.5, so 32 - w is never 0 inside it.
    const std::int16_t right_first = round_int(w + Real(1));
    if (right_first <= 31) {
        const Real rest = Real(32) - w;
        const Real shade_base = Real(48) - rest / Real(4);
        const Real text_base = Real(33) - rest / Real(4);
        const Real slope = Real(16) - rest / Real(2);
        const screen::RealDivisor by_rest(rest);
        for (std::int16_t m = right_first; m <= 31; ++m) {
            const Real along = Real(m) - w;
            const std::int16_t j = round_int((along / by_rest) * Real(32));
            const Real fall = (slope * along) / by_rest;
            const Real base = scroller_.cell_at(y, j) == 0 ? shade_base : text_base;
            add_write(row, screen::int_add(m, right_x), round_int(base - fall), j);
        }
    }

    for (std::int16_t m = 32; m <= 33; ++m) add_write(row, screen::int_add(m, right_x), 0, -1);
    for (std::int16_t m = -4; m <= row.wobble; ++m) add_write(row, screen::int_add(m, left_blank_x), 0, -1);
    return row;
}

}  // namespace quellmar
