#include "screen/scaling/picture_scaling.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

TEST(PictureArea, IsTheLargestCentred4To3Area) {
    const struct {
        PixelSize window;
        PixelRect area;
    } cases[] = {
        {{960, 720}, {0, 0, 960, 720}},       // exactly 4:3: no bars
        {{1920, 1080}, {240, 0, 1440, 1080}},  // wide: bars left and right
        {{800, 800}, {0, 100, 800, 600}},      // tall: bars above and below
        {{1001, 750}, {0, 0, 1000, 750}},      // never wider than 4:3
        {{321, 240}, {0, 0, 320, 240}},
        {{4, 1}, {1, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture_area(c.window), c.area) << c.window.width << "x" << c.window.height;
    }
}

TEST(IntegerUpscale, TakesTheLargestWholeMultipleInEachDirection) {
    const struct {
        PixelSize source, area, upscaled;
    } cases[] = {
        {{320, 200}, {960, 720}, {960, 600}},    // 3 across, 3.6 down: 3 and 3
        {{320, 200}, {1440, 1080}, {1280, 1000}},  // 4.5 and 5.4: 4 and 5
        {{640, 480}, {960, 720}, {640, 480}},    // 1.5: no upscale, the filter does it all
        {{640, 480}, {1280, 960}, {1280, 960}},  // whole multiples need no filtering
        {{320, 200}, {200, 150}, {320, 200}},    // a window smaller than the picture
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integer_upscale(c.source, c.area), c.upscaled) << c.area.width << "x" << c.area.height;
    }
}

TEST(InitialWindowSize, FitsTheDesktop) {
    const struct {
        PixelSize desktop, window;
    } cases[] = {
        {{1920, 1080}, {1280, 960}},
        {{1280, 1024}, {960, 720}},
        {{3840, 2160}, {2560, 1920}},
        {{1024, 768}, {640, 480}},
        {{320, 200}, {320, 240}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initial_window_size(c.desktop), c.window) << c.desktop.width << "x" << c.desktop.height;
    }
}

}  // namespace
}  // namespace screen
