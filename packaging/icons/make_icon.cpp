// make_icon PICTURE.png SIZE ICON.png: a program's screenshot made into its
// SIZE × SIZE application icon.
#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "packaging/icons/icon_picture.h"

// The pixels are read and written straight as libpng's RGB and RGBA rows.
static_assert(sizeof(packaging::Rgb8) == 3 && sizeof(packaging::Rgba8) == 4);

namespace {

// Works in two steps because the size is known only once the header is read: the begin call fills
// in width and height, the buffer is sized from them, and the finish call decodes into it. After a
// false return the picture may hold a size without its pixels.
bool read_picture(const char* path, packaging::RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        std::fprintf(stderr, "make_icon: %s: %s\n", path, image.message);
        return false;
    }
    // Set after the begin call, which stores the file's own format here; libpng then converts to
    // 8-bit RGB while decoding.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    // With no background given, transparent parts are blended onto the buffer, which resize has
    // zeroed, so they come out over black. Row stride 0 means packed rows, 960 bytes for a width
    // of 320.
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "make_icon: %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

bool write_icon(const char* path, const packaging::RgbaPicture& icon) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.width);
    image.height = static_cast<png_uint_32>(icon.height);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path, 0, icon.pixels.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "make_icon: %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested before argv[2] is read; a wrong count or a SIZE such as "abc" gives 0
    // and ends in the usage message.
    const int size_px = argc == 4 ? std::atoi(argv[2]) : 0;
    if (size_px < 1) {
        std::fprintf(stderr, "usage: make_icon PICTURE.png SIZE ICON.png\n");
        return 2;
    }
    packaging::RgbPicture picture;
    if (!read_picture(argv[1], picture)) return 1;
    return write_icon(argv[3], packaging::make_icon(picture, size_px)) ? 0 : 1;
}
