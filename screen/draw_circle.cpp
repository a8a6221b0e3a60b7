// The outline is built from eight-fold symmetry of the positions (x, y) with
// 0 <= x <= y that the midpoint loop visits; coinciding points are plotted
// again. All point arithmetic is 32-bit, so radii up to 32767 around any
// 16-bit centre neither wrap nor overflow, and clipping sees true positions.
#include "vga_demos/draw_circle.h"

#include <cmath>

#include "vga_demos/program_end.h"

namespace screen {
namespace {

struct OutlinePlan {
    std::int32_t centre_x, centre_y;
    std::int32_t radius;
    std::int32_t aspect_factor;
    bool scale_rows;
    std::int16_t colour;
};

// Nearest whole number, ties to even, of a value known to lie in the 32-bit
// range: lrint rounds in the current mode, which is to nearest throughout.
// This file is built with -fno-math-errno (lrint could only set errno out of
// that range), so that compilers make it the one conversion instruction of
// each host instead of a library call.
std::int32_t nearest(float value) { return static_cast<std::int32_t>(std::lrint(value)); }

constexpr std::int32_t scaled(std::int32_t factor, std::int32_t offset) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(factor * offset) + 128U) >> 8);
}

// Plots every point, testing each against the clip rectangle only when the
// circle does not fit inside it (Clip), so the common case is bare stores.
template <bool Clip>
void plot_outline(Screen& screen, const OutlinePlan& plan, ClipRect clip) {
    const auto plot = [&](std::int32_t dx, std::int32_t dy) {
        const std::int32_t px = plan.centre_x + dx;
        const std::int32_t py = plan.centre_y + dy;
        if constexpr (Clip) {
            if (px < clip.x1 || px > clip.x2 || py < clip.y1 || py > clip.y2) return;
        }
        screen.store_pixel(static_cast<std::int16_t>(px), static_cast<std::int16_t>(py), plan.colour);
    };
    const auto plot_eight = [&](std::int32_t x, std::int32_t y) {
        // Column and row offsets of x and y, one of the two pairs scaled.
        const std::int32_t col_x = plan.scale_rows ? x : scaled(plan.aspect_factor, x);
        const std::int32_t col_y = plan.scale_rows ? y : scaled(plan.aspect_factor, y);
        const std::int32_t row_x = plan.scale_rows ? scaled(plan.aspect_factor, x) : x;
        const std::int32_t row_y = plan.scale_rows ? scaled(plan.aspect_factor, y) : y;
        plot(col_y, -row_x);
        plot(-col_x, -row_y);
        plot(-col_y, row_x);
        plot(col_x, row_y);
        plot(col_x, -row_y);
        plot(-col_y, -row_x);
        plot(-col_x, row_y);
        plot(col_y, row_x);
    };

    std::int32_t x = 0;
    std::int32_t y = plan.radius;
    std::int32_t d = 1 - plan.radius;
    for (;;) {
        plot_eight(x, y);
        if (x >= y) break;
        if (d >= 0) {
            d = d - 2 * y + 2;
            --y;
        }
        d = d + 2 * x + 3;
        ++x;
    }
}

bool fits(const OutlinePlan& plan, ClipRect clip) {
    const std::int32_t scaled_radius = scaled(plan.aspect_factor, plan.radius);
    const std::int32_t half_width = plan.scale_rows ? plan.radius : scaled_radius;
    const std::int32_t half_height = plan.scale_rows ? scaled_radius : plan.radius;
    return plan.centre_x + half_width <= clip.x2 && plan.centre_x - half_width >= clip.x1 &&
           plan.centre_y + half_height <= clip.y2 && plan.centre_y - half_height >= clip.y1;
}

// Everything after the centre, for both kinds of centre; caller is the
// program's call site that an error stop reports.
void draw_at(Screen& screen, std::int16_t centre_x, std::int16_t centre_y, float radius, std::int16_t colour,
             const void* caller) {
    screen.set_current_point({centre_x, centre_y});
    const ScreenMode mode = screen.mode();
    if (mode == ScreenMode::TextMode) error_stop_at(illegal_function_call, caller);
    if (colour < -1) error_stop_at(illegal_function_call, caller);
    if (colour == -1) colour = screen.default_foreground();
    if (std::signbit(radius)) error_stop_at(illegal_function_call, caller);
    // 32767.5 is the least value that rounds to 32768; infinity and NaN fail too.
    if (!(radius < 32767.5F)) error_stop_at(overflow_error, caller);

    const AspectNumbers aspect = aspect_numbers(mode);
    const bool scale_rows = aspect.a < 256;
    const OutlinePlan plan{centre_x, centre_y, nearest(radius),
                           scale_rows ? aspect.a : aspect.b, scale_rows, colour};
    const ClipRect clip = screen.clip_rect();
    if (fits(plan, clip)) {
        plot_outline<false>(screen, plan, clip);
    } else {
        plot_outline<true>(screen, plan, clip);
    }
    screen.pixels_stored();
}

std::int16_t rounded_coordinate(float value, const void* caller) {
    // The values that round into -32768..32767, ties to even at both ends.
    if (!(value >= -32768.5F && value < 32767.5F)) error_stop_at(overflow_error, caller);
    return static_cast<std::int16_t>(nearest(value));
}

}  // namespace

AspectNumbers aspect_numbers(ScreenMode mode) {
    if (mode == ScreenMode::Mode13) return {213, 307};
    return {256, 256};
}

void draw_circle(Screen& screen, std::int16_t centre_x, std::int16_t centre_y, float radius, std::int16_t colour) {
    draw_at(screen, centre_x, centre_y, radius, colour, SCREEN_CALLER_ADDRESS());
}

void draw_circle(Screen& screen, float centre_x, float centre_y, float radius, std::int16_t colour) {
    const void* caller = SCREEN_CALLER_ADDRESS();
    const std::int16_t x = rounded_coordinate(centre_x, caller);
    const std::int16_t y = rounded_coordinate(centre_y, caller);
    draw_at(screen, x, y, radius, colour, caller);
}

}  // namespace screen
