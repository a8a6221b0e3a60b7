// The page's canvas as an output: at each browser animation frame the newest
// picture, scaled crisply into the largest 4:3 area of the canvas with black
// around it, as the window scales it.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/output/output.h"
#include "screen/scaling/picture_scaling.h"

namespace web {

class CanvasOutput final : public screen::Output {
public:
    void enter_graphics(screen::ScreenMode mode) override;
    void leave_graphics() override;
    void present(const screen::Screen& screen) override;
    // Keys reach the queue straight from the page's key events.
    void pump_input(screen::Screen&) override {}
    bool wants_refresh() const override { return true; }

    // The canvas's size in device pixels, set by the page before each present.
    void set_canvas_size(screen::PixelSize size) { canvas_ = size; }

private:
    screen::ScreenMode mode_ = screen::ScreenMode::TextMode;
    screen::PixelSize canvas_{640, 480};
    std::vector<std::uint8_t> entries_;
    std::vector<std::uint32_t> rgba_;
};

}  // namespace web
