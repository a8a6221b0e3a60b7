// Mode13 is written as 8-bit indices with all 256 palette entries; Mode11 as
// 1-bit indices, whose packing (leftmost pixel in the top bit) is the mode's
// own, with the two entries it shows: 0, then 15. A Mode13 pixel is 1.2 times
// as tall as wide, which the pHYs chunk records as 6 by 5 pixels per unit.
#include "screen/capture/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/platform/open_file.h"
#include "screen/platform/replace_file.h"

namespace screen {
namespace {

struct Picture {
    int width = 0, height = 0, bit_depth = 8;
    png_uint_32 x_per_unit = 1, y_per_unit = 1;
    std::vector<png_color> palette;
    std::vector<png_byte> rows;  // packed rows, top first
    std::size_t row_bytes = 0;
};

png_color png_colour(Rgb rgb) {
    return {eight_bit_component(rgb.red), eight_bit_component(rgb.green), eight_bit_component(rgb.blue)};
}

Picture take_picture(const Screen& screen) {
    Picture picture;
    const ModeGeometry geometry = geometry_of(screen.mode());
    picture.width = geometry.width;
    picture.height = geometry.height;
    if (screen.mode() == ScreenMode::Mode11) {
        picture.bit_depth = 1;
        picture.palette = {png_colour(screen.palette_entry(0)), png_colour(screen.palette_entry(15))};
        picture.row_bytes = static_cast<std::size_t>(picture.width / 8);
        picture.rows.assign(picture.row_bytes * picture.height, 0);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                if (screen.pixel(x, y) != 0) picture.rows[y * picture.row_bytes + x / 8] |= 0x80 >> (x % 8);
            }
        }
    } else {
        picture.x_per_unit = 6;
        picture.y_per_unit = 5;
        for (int i = 0; i < 256; ++i) picture.palette.push_back(png_colour(screen.palette_entry(i)));
        picture.row_bytes = static_cast<std::size_t>(picture.width);
        picture.rows.resize(picture.row_bytes * picture.height);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) picture.rows[y * picture.row_bytes + x] = screen.pixel(x, y);
        }
    }
    return picture;
}

// Encodes into an open file; false when libpng reported an error.
bool encode(std::FILE* file, Picture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    png_set_pHYs(png, info, picture.x_per_unit, picture.y_per_unit, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) png_write_row(png, &picture.rows[y * picture.row_bytes]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string write_screenshot(const Screen& screen, const std::string& path, std::string* placed_at) {
    if (screen.mode() == ScreenMode::TextMode) return "the screen is in text mode";
    Picture picture = take_picture(screen);

    int error = 0;
    platform::PendingFile pending = platform::create_pending(path, error);
    if (pending.fd < 0) return "cannot write " + path + ": " + std::strerror(error);
    // A stream of its own, so that the pending file stays open to be put in
    // place.
    std::FILE* file = platform::open_file(pending.write_path, "wb");
    if (file == nullptr) {
        error = errno;
        platform::discard_pending(pending);
        return "cannot write " + path + ": " + std::strerror(error);
    }
    const bool encoded = encode(file, picture);
    error = std::fflush(file) == 0 ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (!encoded || error != 0) {
        platform::discard_pending(pending);
        return "cannot write " + path + ": " + (error != 0 ? std::strerror(error) : "the picture could not be encoded");
    }
    if (const int commit_error = platform::commit_pending(pending); commit_error != 0) {
        return "cannot write " + path + ": " + std::strerror(commit_error);
    }
    if (placed_at != nullptr) *placed_at = pending.target;
    return "";
}

}  // namespace screen
