// The picture goes to the page as RGBA bytes of the mode's own size; the page
// draws them nearest-neighbour at the integer upscale onto a scratch canvas
// and from there, filtered linearly, into the 4:3 area.
#include "web/canvas_output.h"

#include <emscripten.h>

#include <array>

#include "screen/capture/screenshot.h"

namespace web {
namespace {

// clang-format off
EM_JS(void, show_picture, (const void* rgba, int width, int height, int area_x, int area_y, int area_width,
                           int area_height, int upscale_width, int upscale_height), {
    screenPage.showPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                           {x: area_x, y: area_y, width: area_width, height: area_height},
                           {width: upscale_width, height: upscale_height});
});
EM_JS(void, clear_picture, (), { screenPage.clearPicture(); });
// clang-format on

std::uint32_t rgba_of(screen::Rgb rgb) {
    // Little-endian: the first byte in memory is red, the last alpha.
    return 0xFF000000u | static_cast<std::uint32_t>(screen::eight_bit_component(rgb.blue)) << 16 |
           static_cast<std::uint32_t>(screen::eight_bit_component(rgb.green)) << 8 |
           screen::eight_bit_component(rgb.red);
}

}  // namespace

void CanvasOutput::enter_graphics(screen::ScreenMode mode) {
    mode_ = mode;
    const screen::ModeGeometry geometry = screen::geometry_of(mode);
    const auto count = static_cast<std::size_t>(geometry.width) * static_cast<std::size_t>(geometry.height);
    entries_.assign(count, 0);
    rgba_.assign(count, 0);
}

void CanvasOutput::leave_graphics() {
    mode_ = screen::ScreenMode::TextMode;
    clear_picture();
}

void CanvasOutput::present(const screen::Screen& screen) {
    if (mode_ == screen::ScreenMode::TextMode) return;
    screen.shown_entries(mode_, entries_.data());
    std::array<std::uint32_t, 256> colours;
    for (int i = 0; i < 256; ++i) colours[i] = rgba_of(screen.palette_entry(i));
    for (std::size_t i = 0; i < entries_.size(); ++i) rgba_[i] = colours[entries_[i]];

    const screen::ModeGeometry geometry = screen::geometry_of(mode_);
    const screen::PixelRect area = screen::picture_area(canvas_);
    const screen::PixelSize upscale =
        screen::integer_upscale({geometry.width, geometry.height}, {area.width, area.height});
    show_picture(rgba_.data(), geometry.width, geometry.height, area.x, area.y, area.width, area.height,
                 upscale.width, upscale.height);
}

}  // namespace web
