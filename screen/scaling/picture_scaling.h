// Where the 4:3 picture goes in a window, and the integer upscale that comes
// before the linear filter to that size ("sharp bilinear"): every source
// pixel becomes a block of whole pixels, only the blocks' edges are blended.
#pragma once

namespace screen {

struct PixelRect {
    int x, y, width, height;
    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    int width, height;
    bool operator==(const PixelSize&) const = default;
};

// The largest 4:3 area of a window, centred; black bars fill the rest.
PixelRect picture_area(PixelSize window);

// The nearest-neighbour upscale of a source picture for an area: the
// largest whole multiple of it in each direction that the area holds, at
// least the picture itself.
PixelSize integer_upscale(PixelSize source, PixelSize area);

// The window a picture opens in: the largest whole multiple of 320 x 240
// within nine tenths of the desktop, at least 320 x 240.
PixelSize initial_window_size(PixelSize desktop);

}  // namespace screen
