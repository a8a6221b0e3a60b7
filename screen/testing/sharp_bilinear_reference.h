// The sharp-bilinear scaling of a picture done the long way, for tests to
// compare against: each source pixel becomes a block of the largest whole
// multiple that fits, then the upscaled picture is filtered linearly to the
// area, with samples at pixel centres and edges clamped.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace screen::testing {

struct ReferenceScaling {
    int width = 0, height = 0;
    // 0xRRGGBB pixels of the area, row by row.
    std::vector<std::uint32_t> pixels;
    // In how many directions (across, down) a pixel blends two different
    // source pixels: a scaler that blends one direction after the other in
    // 8-bit steps may round a channel one step the other way for each.
    std::vector<std::uint8_t> blends;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    int blends_at(int x, int y) const { return blends[static_cast<std::size_t>(y * width + x)]; }
};

// The pixels are 0xRRGGBB values, source_width x source_height, row by row.
inline ReferenceScaling reference_sharp_bilinear(const std::vector<std::uint32_t>& source, int source_width,
                                                 int source_height, int area_width, int area_height) {
    const int factor_x = std::max(1, area_width / source_width);
    const int factor_y = std::max(1, area_height / source_height);
    const int upscaled_width = source_width * factor_x;
    const int upscaled_height = source_height * factor_y;
    std::vector<std::uint32_t> upscaled(static_cast<std::size_t>(upscaled_width) * upscaled_height);
    for (int y = 0; y < upscaled_height; ++y) {
        for (int x = 0; x < upscaled_width; ++x) {
            upscaled[static_cast<std::size_t>(y * upscaled_width + x)] =
                source[static_cast<std::size_t>((y / factor_y) * source_width + x / factor_x)];
        }
    }
    // One axis's sample: the two upscaled pixels and the second one's weight.
    struct Sample {
        int first, second;
        double weight;
    };
    const auto sample = [](int i, int upscaled_size, int area_size) {
        const double at = std::clamp((i + 0.5) * upscaled_size / area_size - 0.5, 0.0, upscaled_size - 1.0);
        const int first = static_cast<int>(std::floor(at));
        return Sample{first, std::min(first + 1, upscaled_size - 1), at - first};
    };
    ReferenceScaling result;
    result.width = area_width;
    result.height = area_height;
    result.pixels.resize(static_cast<std::size_t>(area_width) * area_height);
    result.blends.resize(result.pixels.size());
    for (int y = 0; y < area_height; ++y) {
        const Sample down = sample(y, upscaled_height, area_height);
        for (int x = 0; x < area_width; ++x) {
            const Sample across = sample(x, upscaled_width, area_width);
            const auto pixel = [&](int ux, int uy) { return upscaled[static_cast<std::size_t>(uy * upscaled_width + ux)]; };
            std::uint32_t colour = 0;
            for (int shift : {16, 8, 0}) {
                const auto channel = [&](int ux, int uy) { return static_cast<double>(pixel(ux, uy) >> shift & 255); };
                const double top = channel(across.first, down.first) * (1 - across.weight) +
                                   channel(across.second, down.first) * across.weight;
                const double bottom = channel(across.first, down.second) * (1 - across.weight) +
                                      channel(across.second, down.second) * across.weight;
                const double value = top * (1 - down.weight) + bottom * down.weight;
                colour |= static_cast<std::uint32_t>(std::lround(value)) << shift;
            }
            const std::size_t index = static_cast<std::size_t>(y * area_width + x);
            result.pixels[index] = colour;
            const bool blends_across = across.weight > 0 && across.first / factor_x != across.second / factor_x;
            const bool blends_down = down.weight > 0 && down.first / factor_y != down.second / factor_y;
            result.blends[index] = static_cast<std::uint8_t>(int{blends_across} + int{blends_down});
        }
    }
    return result;
}

}  // namespace screen::testing
