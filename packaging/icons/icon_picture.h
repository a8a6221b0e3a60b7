// A program's picture made into a square application icon: the picture
// shrunk into the 4:3 area across the middle of the icon, transparent above
// and below.
#pragma once

#include <cstdint>
#include <vector>

namespace packaging {

struct Rgb8 {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb8&) const = default;
};

struct Rgba8 {
    std::uint8_t red, green, blue, alpha;
    bool operator==(const Rgba8&) const = default;
};

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<Rgb8> pixels;  // row by row
};

struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<Rgba8> pixels;  // row by row
};

// The icon of size_px × size_px. The picture fills size_px × (size_px * 3 / 4)
// whatever its own size (a 320 × 200 picture is meant to be seen at 4:3);
// every icon pixel there is the average of the picture it covers, each
// picture pixel weighted by the part of it that is covered.
RgbaPicture make_icon(const RgbPicture& picture, int size_px);

}  // namespace packaging
