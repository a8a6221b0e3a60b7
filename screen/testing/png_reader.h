// Reads an indexed PNG back for tests: its size, bit depth, palette, pixel
// indices and pHYs chunk.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/platform/open_file.h"

namespace screen::testing {

// Holds what the reader found. Size and depth are filled even for a non-palette image, while ok
// turns true only after the last row and the end chunk have been read, so check it before using
// indices.
struct IndexedImage {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> indices;  // one per pixel, rows top first
    png_uint_32 x_per_unit = 0, y_per_unit = 0;

    // Row-major lookup without a bounds check: x must be below width and y below height. In a
    // 320-pixel-wide image, (5, 20) is index 6405.
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return indices[y * width + x]; }
};

inline IndexedImage read_indexed_png(const std::string& path) {
    IndexedImage image;
    std::FILE* file = screen::platform::open_file(path, "rb");
    if (file == nullptr) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this one branch releases the structs and the
    // file for every failing call below.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        image.ok = false;
        return image;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        image.palette.assign(colours, colours + count);
        // Must come before png_read_update_info to take effect. At depths under 8 bits a row would
        // otherwise pack several indices into a byte, and indices is sized for one byte per pixel.
        png_set_packing(png);  // one index per byte
        int unit = 0;
        // Without a pHYs chunk both densities stay 0; the unit is read but not kept.
        png_get_pHYs(png, info, &image.x_per_unit, &image.y_per_unit, &unit);
        png_read_update_info(png, info);
        image.indices.resize(static_cast<std::size_t>(image.width) * image.height);
        for (std::uint32_t y = 0; y < image.height; ++y) png_read_row(png, &image.indices[y * image.width], nullptr);
        png_read_end(png, nullptr);
        image.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

}  // namespace screen::testing
