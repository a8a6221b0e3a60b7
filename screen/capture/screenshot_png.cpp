// Mode13 is written as 8-bit indices with all 256 palette entries; Mode11 as
// 1-bit indices, whose packing (leftmost pixel in the top bit) is the mode's
// own, with its two entries. A Mode13 pixel is 1.2 times as tall as wide,
// which the pHYs chunk records as 6 by 5 pixels per unit.
#include "screen/capture/screenshot_png.h"

#include <png.h>

#include <cstddef>

namespace screen {
namespace {

// The screen's palette has 6-bit components and PNG's has 8-bit ones, so each is widened here.
png_color png_colour(Rgb rgb) {
    return {eight_bit_component(rgb.red), eight_bit_component(rgb.green), eight_bit_component(rgb.blue)};
}

// libpng hands over its output piece by piece. The pointer it returns is the vector given to
// png_set_write_fn, which must live until the last write.
void append(png_structp png, png_bytep data, png_size_t length) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes.insert(bytes.end(), data, data + length);
}

// Memory needs no flushing, but the function must exist: without one libpng falls back on its own,
// which takes the pointer for a stdio stream.
void flush(png_structp) {}

}  // namespace

ScreenshotPicture take_screenshot_picture(const Screen& screen) {
    ScreenshotPicture picture;
    picture.mode = screen.mode();
    if (picture.mode == ScreenMode::TextMode) return picture;
    const ModeGeometry geometry = geometry_of(picture.mode);
    picture.indices.resize(static_cast<std::size_t>(geometry.width) * geometry.height);
    for (int y = 0; y < geometry.height; ++y) {
        for (int x = 0; x < geometry.width; ++x) picture.indices[y * geometry.width + x] = screen.pixel(x, y);
    }
    if (picture.mode == ScreenMode::Mode11) {
        // A 1-bit index cannot name entry 15, so that entry moves to place 1, the value of a set
        // pixel.
        picture.palette = {screen.palette_entry(0), screen.palette_entry(15)};
    } else {
        for (int i = 0; i < 256; ++i) picture.palette.push_back(screen.palette_entry(i));
    }
    return picture;
}

std::vector<std::uint8_t> encode_screenshot(const ScreenshotPicture& picture) {
    if (picture.mode == ScreenMode::TextMode) return {};
    const bool two_colours = picture.mode == ScreenMode::Mode11;
    const ModeGeometry geometry = geometry_of(picture.mode);
    const std::size_t width = static_cast<std::size_t>(geometry.width);
    // The packing loop below trusts the number of indices, and one too many would write past the
    // rows. Mode13 needs 64,000 indices and 256 entries, Mode11 307,200 and 2.
    if (picture.indices.size() != width * geometry.height || picture.palette.size() != (two_colours ? 2U : 256U)) {
        return {};
    }
    const std::size_t row_bytes = two_colours ? width / 8 : width;
    std::vector<png_byte> rows(row_bytes * geometry.height, 0);
    for (std::size_t i = 0; i < picture.indices.size(); ++i) {
        if (!two_colours) {
            rows[i] = picture.indices[i];
        } else if (picture.indices[i] != 0) {
            // A row of 640 pixels fills 80 bytes exactly, so the running index finds its byte
            // without padding: pixel 10 sets 0x20 in byte 1, pixel 640 sets 0x80 in byte 80, where
            // the second row starts.
            rows[i / 8] |= static_cast<png_byte>(0x80 >> (i % 8));
        }
    }
    std::vector<png_color> palette;
    for (const Rgb entry : picture.palette) palette.push_back(png_colour(entry));

    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    // No error handler was given, so a failure inside libpng jumps back to this point, and the
    // structures are freed for an empty result. The rows, the palette and the output vector are
    // made before it, so the jump skips none of their destructors.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, append, flush);
    png_set_IHDR(png, info, geometry.width, geometry.height, two_colours ? 1 : 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    const png_uint_32 x_per_unit = two_colours ? 1 : 6, y_per_unit = two_colours ? 1 : 5;
    png_set_pHYs(png, info, x_per_unit, y_per_unit, PNG_RESOLUTION_UNKNOWN);
    // This writes the header chunks from what was set above, so size, palette and aspect must be
    // set by now.
    png_write_info(png, info);
    for (int y = 0; y < geometry.height; ++y) png_write_row(png, &rows[y * row_bytes]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace screen
