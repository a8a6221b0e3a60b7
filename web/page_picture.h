// The picture of a graphics mode as a screenshot holds it: the palette index
// of every pixel, row by row, and the palette's 6-bit components. Mode13 has
// its pixel values and all 256 entries; Mode11 indices 0 and 1 with the two
// entries it shows, 0 and 15.
#pragma once

#include <cstdint>
#include <vector>

#include "vga_demos/screen.h"

namespace web {

struct PagePicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> palette;  // red, green, blue of each entry
};

// The picture as it stands; empty (0 x 0) in text mode.
PagePicture take_page_picture(const screen::Screen& screen);

}  // namespace web
