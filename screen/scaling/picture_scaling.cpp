#include "screen/scaling/picture_scaling.h"

#include <algorithm>

namespace screen {

PixelRect picture_area(PixelSize window) {
    // The height that the width allows, then the width that this height
    // allows, so that the area never comes out wider than 4:3.
    const int height = std::min(window.height, window.width * 3 / 4);
    const int width = std::min(window.width, height * 4 / 3);
    return {(window.width - width) / 2, (window.height - height) / 2, width, height};
}

PixelSize integer_upscale(PixelSize source, PixelSize area) {
    const int x_factor = std::max(1, area.width / source.width);
    const int y_factor = std::max(1, area.height / source.height);
    return {source.width * x_factor, source.height * y_factor};
}

PixelSize initial_window_size(PixelSize desktop) {
    const int factor = std::max(1, std::min(desktop.width * 9 / 10 / 320, desktop.height * 9 / 10 / 240));
    return {320 * factor, 240 * factor};
}

}  // namespace screen
