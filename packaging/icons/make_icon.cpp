// make_icon PICTURE.png SIZE ICON.png: a program's screenshot made into its
// SIZE × SIZE application icon.
// make_icon PICTURE.png ICON.ico: the same icon in every size a Windows
// program carries, in one icon file.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "packaging/icons/icon_picture.h"
#include "packaging/icons/windows_icon.h"

// The pixels are read and written straight as libpng's RGB and RGBA rows.
static_assert(sizeof(packaging::Rgb8) == 3 && sizeof(packaging::Rgba8) == 4);

namespace {

// Reads the PNG in libpng's two steps: the begin call parses the header and fills in the size, and
// the finish call decodes into a buffer the caller has sized from it. Either failure prints
// libpng's own message and returns false.
bool read_picture(const char* path, packaging::RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        std::fprintf(stderr, "make_icon: %s: %s\n", path, image.message);
        return false;
    }
    // Set between the two calls, as this is what makes libpng convert any PNG, palette or grey
    // included, to three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    // A row stride of 0 means rows packed without padding, which is how pixels is indexed.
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

// The icon as a PNG file's bytes, for the icon file's largest image, which
// would take a quarter of a megabyte as a bitmap.
bool encode_icon(const packaging::RgbaPicture& icon, std::vector<std::uint8_t>& bytes) {
    // libpng is run twice, first without a buffer to learn the length, then into bytes of that
    // length. The second run sets size to what it wrote, and the last resize keeps bytes to
    // exactly that.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.width);
    image.height = static_cast<png_uint_32>(icon.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (png_image_write_get_memory_size(image, size, 0, icon.pixels.data(), 0, nullptr) == 0) return false;
    bytes.resize(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, icon.pixels.data(), 0, nullptr) == 0) return false;
    bytes.resize(size);
    return true;
}

// Builds the whole file in memory before opening the path, so an image that fails to encode leaves
// an existing file there untouched.
bool write_windows_icon(const char* path, const packaging::RgbPicture& picture) {
    std::vector<packaging::IconImage> images;
    for (const int size_px : packaging::windows_icon_sizes_px) {
        const packaging::RgbaPicture icon = packaging::make_icon(picture, size_px);
        packaging::IconImage image{size_px, {}};
        // Of the sizes listed, only 256 takes the PNG branch; a 48 px bitmap needs just 40 + 9216
        // + 384 = 9640 bytes.
        if (size_px < 256) {
            image.data = packaging::icon_bitmap(icon);
        } else if (!encode_icon(icon, image.data)) {
            std::fprintf(stderr, "make_icon: cannot encode the %d px image\n", size_px);
            return false;
        }
        images.push_back(std::move(image));
    }
    const std::vector<std::uint8_t> bytes = packaging::icon_file(images);
    std::FILE* file = std::fopen(path, "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The order matters: a null file is never closed, an opened one is closed even after a short
    // write, and a failed close counts as failure because buffered bytes may only reach the disk
    // then.
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", path);
        return false;
    }
    return true;
}

// The length is compared first, since the unsigned subtraction would wrap for a text shorter than
// its ending. Case counts, so "A.ICO" does not end with ".ico".
bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

int main(int argc, char** argv) {
    const bool windows_icon = argc == 3 && ends_with(argv[2], ".ico");
    // atoi gives 0 for text that is no number, so a bad SIZE ends in the usage message just as a
    // wrong argument count does.
    const int size_px = argc == 4 ? std::atoi(argv[2]) : 0;
    if (!windows_icon && size_px < 1) {
        std::fprintf(stderr, "usage: make_icon PICTURE.png SIZE ICON.png\n       make_icon PICTURE.png ICON.ico\n");
        return 2;
    }
    packaging::RgbPicture picture;
    if (!read_picture(argv[1], picture)) return 1;
    // Exit status 1 means a picture could not be read or an icon not made or written; 2 is kept
    // for wrong usage.
    if (windows_icon) return write_windows_icon(argv[2], picture) ? 0 : 1;
    return write_icon(argv[3], packaging::make_icon(picture, size_px)) ? 0 : 1;
}
