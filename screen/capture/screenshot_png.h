// A screenshot's bytes: the picture of a graphics mode as an indexed PNG of
// the mode's own size, its palette in 8-bit components, its pixel aspect
// recorded; the same bytes wherever the same libpng and zlib encode them.
#pragma once

#include <cstdint>
#include <vector>

#include "vga_demos/screen.h"

namespace screen {

// What a screenshot holds. Mode13: its pixel values and all 256 entries;
// Mode11: indices 0 and 1 with the two entries it shows, 0 and 15.
struct ScreenshotPicture {
    ScreenMode mode = ScreenMode::TextMode;
    std::vector<std::uint8_t> indices;  // one a pixel, row by row, top first
    std::vector<Rgb> palette;           // 6-bit components
};

// The picture as it stands; no pixels and no palette in text mode.
ScreenshotPicture take_screenshot_picture(const Screen& screen);

// The PNG file of a graphics mode's picture whose indices and palette fit its
// mode; empty when they do not or libpng failed.
std::vector<std::uint8_t> encode_screenshot(const ScreenshotPicture& picture);

}  // namespace screen
