// Area-weighted shrinking keeps every pixel of the picture in the icon: a
// thin line becomes a fainter one rather than vanishing between samples,
// and no icon row or column stands for more of the picture than another.
// The weights are exact integers: along each axis both sizes are stretched
// to their product, so that icon pixel u covers [u * W, (u + 1) * W) and
// picture pixel x covers [x * w, (x + 1) * w).
#include "packaging/icons/icon_picture.h"

#include <algorithm>

namespace packaging {
namespace {

struct Coverage {
    int first;  // the first picture pixel covered
    std::vector<std::uint32_t> weights;
};

// How much of each picture pixel icon pixel u covers, along one axis.
Coverage covered(int u, int icon_size, int picture_size) {
    const long begin = static_cast<long>(u) * picture_size;
    const long end = begin + picture_size;
    Coverage coverage{static_cast<int>(begin / icon_size), {}};
    for (long x = coverage.first; x * icon_size < end; ++x) {
        const long overlap = std::min(end, (x + 1) * icon_size) - std::max(begin, x * icon_size);
        coverage.weights.push_back(static_cast<std::uint32_t>(overlap));
    }
    return coverage;
}

std::uint8_t rounded_quotient(std::uint64_t sum, std::uint64_t total) {
    return static_cast<std::uint8_t>((sum + total / 2) / total);
}

}  // namespace

RgbaPicture make_icon(const RgbPicture& picture, int size_px) {
    const int area_width = size_px;
    const int area_height = size_px * 3 / 4;
    const int area_top = (size_px - area_height) / 2;
    RgbaPicture icon{size_px, size_px, std::vector<Rgba8>(static_cast<std::size_t>(size_px) * size_px, Rgba8{})};
    if (picture.width <= 0 || picture.height <= 0) return icon;

    std::vector<Coverage> columns;
    for (int u = 0; u < area_width; ++u) columns.push_back(covered(u, area_width, picture.width));
    const std::uint64_t total = static_cast<std::uint64_t>(picture.width) * picture.height;
    for (int v = 0; v < area_height; ++v) {
        const Coverage rows = covered(v, area_height, picture.height);
        for (int u = 0; u < area_width; ++u) {
            std::uint64_t red = 0, green = 0, blue = 0;
            for (std::size_t j = 0; j < rows.weights.size(); ++j) {
                const Rgb8* line = picture.pixels.data() + static_cast<std::size_t>(rows.first + static_cast<int>(j)) * picture.width;
                for (std::size_t i = 0; i < columns[u].weights.size(); ++i) {
                    const std::uint64_t weight = static_cast<std::uint64_t>(rows.weights[j]) * columns[u].weights[i];
                    const Rgb8& colour = line[columns[u].first + static_cast<int>(i)];
                    red += weight * colour.red;
                    green += weight * colour.green;
                    blue += weight * colour.blue;
                }
            }
            icon.pixels[static_cast<std::size_t>(area_top + v) * size_px + u] =
                Rgba8{rounded_quotient(red, total), rounded_quotient(green, total), rounded_quotient(blue, total), 255};
        }
    }
    return icon;
}

}  // namespace packaging
