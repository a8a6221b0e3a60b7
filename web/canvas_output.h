// The page's canvas as an output: at a browser animation frame in which the
// picture or the canvas has changed, the part that changed goes to the
// page's drawing, in the form that drawing takes (see web/page_drawing.js).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "screen/output/output.h"
#include "screen/scaling/picture_scaling.h"
#include "screen/scaling/sharp_bilinear.h"

namespace web {

// What the page's drawing takes from the output; the numbers are the page's.
enum class Drawing {
    // Nothing: drawing switched off, for measuring what the rest costs.
    none = 0,
    // Palette entries and the palette, scaled to the backing store and
    // looked up by the page.
    entries = 1,
    // The picture scaled sharp-bilinear to the backing store, in RGBA.
    area_pixels = 2,
};

class CanvasOutput final : public screen::Output {
public:
    void enter_graphics(screen::ScreenMode mode) override;
    void leave_graphics() override;
    // Does nothing when neither the picture nor the canvas has changed since
    // the last present.
    void present(const screen::Screen& screen) override;
    // Keys reach the queue straight from the page's key events.
    void pump_input(screen::Screen&) override {}
    bool wants_refresh() const override { return true; }

    // Whether the next present would draw: the picture has changed since the
    // last one, or the canvas or the drawing has.
    bool has_news(const screen::Screen& screen) const;

    // The canvas's size in device pixels and the page's drawing, set by the
    // page before each present. A change of either draws the picture whole.
    void set_canvas(screen::PixelSize size, Drawing drawing);

private:
    // Scales a changed box of the entries into the backing store's pixels
    // and hands the part it drew to the page.
    void present_pixels(screen::PixelRect changed);
    // The size of the canvas's backing store for the 4:3 area: the area
    // itself, but along an axis where the area is a whole multiple of the
    // picture the picture's own size, and bounded.
    screen::PixelSize backing_store(screen::PixelRect area) const;
    void redraw_whole() { shown_changes_.reset(); }

    screen::ScreenMode mode_ = screen::ScreenMode::TextMode;
    screen::PixelSize source_{0, 0};
    screen::PixelSize canvas_{640, 480};
    Drawing drawing_ = Drawing::none;
    // The change count of the picture last handed over; none when the next
    // present draws the whole picture.
    std::optional<std::uint64_t> shown_changes_;
    std::vector<std::uint8_t> entries_, shown_entries_;
    std::array<std::uint32_t, 256> colours_{}, shown_colours_{};
    // The RGBA pixels of the backing store, and the scaler that fills them.
    std::optional<screen::SharpBilinearScaler> scaler_;
    std::vector<std::uint32_t> pixels_;
    // The rows of the box handed over, where it is not all of them.
    std::vector<std::uint32_t> box_pixels_;
};

}  // namespace web
