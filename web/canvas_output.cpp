// Each present compares the picture with the one handed over last, so that
// only the box that changed is converted, scaled and drawn. A palette
// change changes every pixel of the area, but only 256 entries of the
// page's palette look-up. The page places its canvas on the area's device
// pixels and lets the compositor enlarge the backing store to it.
#include "web/canvas_output.h"

#include <emscripten.h>

#include <algorithm>

#include "screen/capture/screenshot.h"

namespace web {
namespace {

// clang-format off
EM_JS(void, show_entries, (const void* entries, int width, int height, int box_x, int box_y, int box_width,
                           int box_height, const void* palette, int target_width, int target_height,
                           int upscale_width, int upscale_height, int area_x, int area_y, int area_width,
                           int area_height), {
    screenPage.drawing.showEntries({
        entries: HEAPU8.subarray(entries, entries + width * height), width: width, height: height,
        box: {x: box_x, y: box_y, width: box_width, height: box_height},
        palette: palette ? HEAPU8.subarray(palette, palette + 1024) : null,
        target: {width: target_width, height: target_height},
        upscale: {width: upscale_width, height: upscale_height},
        area: {x: area_x, y: area_y, width: area_width, height: area_height}});
});
EM_JS(void, show_pixels, (const void* rgba, int box_x, int box_y, int box_width, int box_height, int target_width,
                          int target_height, int area_x, int area_y, int area_width, int area_height), {
    screenPage.drawing.showPixels({
        rgba: new Uint8ClampedArray(HEAPU8.buffer, rgba, box_width * box_height * 4),
        box: {x: box_x, y: box_y, width: box_width, height: box_height},
        width: target_width, height: target_height,
        area: {x: area_x, y: area_y, width: area_width, height: area_height}});
});
EM_JS(void, clear_picture, (), { screenPage.clearPicture(); });
// clang-format on

// The bands of rows whose changed boxes are drawn each on its own.
constexpr int changed_bands = 8;

// The most device pixels the canvas's backing store holds along each axis:
// past it a browser's canvas takes more memory than it may have, and
// drawing it more time than a frame; the compositor enlarges the rest.
constexpr screen::PixelSize max_backing_store{4096, 3072};

// The backing store along one axis of the area. An area a whole multiple of
// the picture needs no blending along it, so the picture comes at its own
// size, enlarged by whole pixels by the compositor as the scaler would;
// past the bound, the largest whole multiple of the picture within it.
int backing_along(int area, int source, int bound) {
    if (area > 0 && area % source == 0) return source;
    if (area <= bound) return std::max(area, 1);
    return source * std::max(1, bound / source);
}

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
    source_ = {geometry.width, geometry.height};
    const auto count = static_cast<std::size_t>(geometry.width) * static_cast<std::size_t>(geometry.height);
    entries_.assign(count, 0);
    // Both buffers get the mode's size, because present compares them over the whole source and
    // then swaps them.
    shown_entries_.assign(count, 0);
    // A scaler is tied to one source size and one target; present_pixels builds the next when it
    // first needs it.
    scaler_.reset();
    redraw_whole();
}

void CanvasOutput::leave_graphics() {
    mode_ = screen::ScreenMode::TextMode;
    clear_picture();
}

void CanvasOutput::set_canvas(screen::PixelSize size, Drawing drawing) {
    // The page calls this before each present, so without this test each frame would drop the
    // scaler and draw the picture whole.
    if (size == canvas_ && drawing == drawing_) return;
    canvas_ = size;
    drawing_ = drawing;
    scaler_.reset();
    redraw_whole();
}

bool CanvasOutput::has_news(const screen::Screen& screen) const {
    if (mode_ == screen::ScreenMode::TextMode) return false;
    // An empty count means a whole redraw is due, which is news even if the screen's own count has
    // stood still.
    return !shown_changes_ || *shown_changes_ != screen.picture_changes();
}

void CanvasOutput::present(const screen::Screen& screen) {
    if (mode_ == screen::ScreenMode::TextMode || drawing_ == Drawing::none) return;
    // Read before the picture: a change made while it is read moves the
    // count again, and the next present draws it.
    const std::uint64_t changes = screen.picture_changes();
    if (shown_changes_ == changes) return;
    const bool whole = !shown_changes_.has_value();
    shown_changes_ = changes;

    screen.shown_entries(mode_, entries_.data());
    for (int i = 0; i < 256; ++i) colours_[static_cast<std::size_t>(i)] = rgba_of(screen.palette_entry(i));
    const bool palette_changed = whole || colours_ != shown_colours_;
    const screen::PixelRect all{0, 0, source_.width, source_.height};
    screen::PixelRect changed = whole ? all : screen::changed_box(shown_entries_.data(), entries_.data(), source_);
    if (changed.width == 0 && !palette_changed) return;
    std::swap(entries_, shown_entries_);
    shown_colours_ = colours_;

    if (drawing_ == Drawing::entries) {
        const screen::PixelRect area = screen::picture_area(canvas_);
        const screen::PixelSize target = backing_store(area);
        const screen::PixelSize upscale = screen::integer_upscale(source_, target);
        show_entries(shown_entries_.data(), source_.width, source_.height, changed.x, changed.y, changed.width,
                     changed.height, palette_changed ? shown_colours_.data() : nullptr, target.width,
                     target.height, upscale.width, upscale.height, area.x, area.y, area.width, area.height);
        return;
    }
    if (palette_changed) {
        present_pixels(all);
        return;
    }
    // Changes scattered over the picture (a star field) have a box of
    // nearly all of it; bands of rows, each with the box of its own
    // changes, leave most of the unchanged pixels unscaled and unsent.
    const int band_rows = (source_.height + changed_bands - 1) / changed_bands;
    const auto row_bytes = static_cast<std::size_t>(source_.width);
    for (int top = changed.y; top < changed.y + changed.height; top += band_rows) {
        const int rows = std::min(band_rows, changed.y + changed.height - top);
        const std::size_t offset = static_cast<std::size_t>(top) * row_bytes;
        screen::PixelRect box = screen::changed_box(entries_.data() + offset, shown_entries_.data() + offset,
                                                    {source_.width, rows});
        if (box.width == 0) continue;
        box.y += top;
        present_pixels(box);
    }
}

screen::PixelSize CanvasOutput::backing_store(screen::PixelRect area) const {
    return {backing_along(area.width, source_.width, max_backing_store.width),
            backing_along(area.height, source_.height, max_backing_store.height)};
}

void CanvasOutput::present_pixels(screen::PixelRect changed) {
    const screen::PixelRect area = screen::picture_area(canvas_);
    if (!scaler_) {
        const screen::PixelSize target = backing_store(area);
        scaler_.emplace(source_, target);
        pixels_.assign(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height), 0);
    }
    const screen::PixelSize target = scaler_->area();
    const screen::PixelRect drawn = scaler_->scale(shown_entries_.data(), shown_colours_.data(), pixels_.data(),
                                                   static_cast<std::size_t>(target.width) * 4, changed);
    if (drawn.width == 0 || drawn.height == 0) return;
    // The box's rows alone: a browser may go through the whole of the
    // pixels it is handed for the part it puts.
    const std::uint32_t* box = pixels_.data();
    if (drawn.width != target.width || drawn.height != target.height) {
        box_pixels_.resize(static_cast<std::size_t>(drawn.width) * static_cast<std::size_t>(drawn.height));
        for (int y = 0; y < drawn.height; ++y) {
            const auto from = pixels_.begin() + (static_cast<std::ptrdiff_t>(drawn.y + y) * target.width + drawn.x);
            std::copy(from, from + drawn.width, box_pixels_.begin() + static_cast<std::ptrdiff_t>(y) * drawn.width);
        }
        box = box_pixels_.data();
    }
    show_pixels(box, drawn.x, drawn.y, drawn.width, drawn.height, target.width, target.height, area.x, area.y,
                area.width, area.height);
}

}  // namespace web
