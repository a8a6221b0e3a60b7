#include "packaging/icons/icon_picture.h"

#include <gtest/gtest.h>

namespace packaging {
namespace {

constexpr Rgb8 black{0, 0, 0};
constexpr Rgb8 white{255, 255, 255};

RgbPicture filled(int width, int height, Rgb8 colour) {
    return {width, height, std::vector<Rgb8>(static_cast<std::size_t>(width) * height, colour)};
}

const Rgba8& at(const RgbaPicture& icon, int x, int y) {
    return icon.pixels[static_cast<std::size_t>(y) * icon.width + x];
}

// A picture pixel split between two icon pixels counts in each by the part
// of it that each covers.
TEST(MakeIcon, WeighsPartlyCoveredPixelsByTheirShare) {
    // 6 columns onto 4: each icon pixel covers one and a half picture pixels.
    RgbPicture picture = filled(6, 3, black);
    for (int y = 0; y < 3; ++y) {
        picture.pixels[static_cast<std::size_t>(y) * 6 + 1] = white;  // split half and half
        picture.pixels[static_cast<std::size_t>(y) * 6 + 3] = white;  // wholly in icon pixel 2
    }
    const RgbaPicture icon = make_icon(picture, 4);  // a 4 × 3 area on rows 0 to 2
    struct Case {
        int x;
        std::uint8_t grey;
    };
    for (const Case& c : {Case{0, 85}, Case{1, 85}, Case{2, 170}, Case{3, 0}}) {
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(at(icon, c.x, y), (Rgba8{c.grey, c.grey, c.grey, 255})) << "x " << c.x << " y " << y;
        }
    }
    EXPECT_EQ(at(icon, 0, 3).alpha, 0);
}

// A 320 × 200 picture fills the 4:3 band of the icon, transparent above and
// below, and a one-pixel line in it stays visible as a fainter one.
TEST(MakeIcon, KeepsThinLinesInTheFourByThreeBand) {
    RgbPicture picture = filled(320, 200, black);
    for (int y = 0; y < 200; ++y) picture.pixels[static_cast<std::size_t>(y) * 320 + 100] = white;
    for (const int size : {48, 128, 256}) {
        SCOPED_TRACE(size);
        const RgbaPicture icon = make_icon(picture, size);
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        const int band_top = size / 8;
        const int band_end = band_top + size * 3 / 4;
        for (int y = 0; y < size; ++y) {
            const bool in_band = y >= band_top && y < band_end;
            EXPECT_EQ(at(icon, 0, y).alpha, in_band ? 255 : 0) << "row " << y;
            if (!in_band) continue;
            unsigned long row_sum = 0;
            for (int x = 0; x < size; ++x) row_sum += at(icon, x, y).red;
            // The line's one pixel of 255 spread over 320 / size icon pixels.
            EXPECT_NEAR(static_cast<double>(row_sum), 255.0 * size / 320, 1.0) << "row " << y;
        }
    }
}

}  // namespace
}  // namespace packaging
