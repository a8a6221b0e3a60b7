// Every number in the file is little-endian, whatever the build machine.
#include "packaging/icons/windows_icon.h"

namespace packaging {
namespace {

// These three lengths must match the bytes written below: the first is also stored as the header's
// own size field, the other two give the images' offsets.
constexpr std::uint32_t bitmap_header_bytes = 40;
constexpr std::uint32_t directory_entry_bytes = 16;
constexpr std::uint32_t file_header_bytes = 6;

// Low byte first, so 0x1234 is stored as 34 12; bits above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> icon_bitmap(const RgbaPicture& picture) {
    const auto width = static_cast<std::uint32_t>(picture.width);
    const auto height = static_cast<std::uint32_t>(picture.height);
    // Rounds up to whole 32-bit words: a width of 33 gives 64 / 32 * 4 = 8 bytes, a width of 32
    // gives 4.
    const std::uint32_t mask_row_bytes = (width + 31) / 32 * 4;
    // For 16 × 16 this is 1024 bytes of colour and 64 of mask.
    const std::uint32_t image_bytes = width * height * 4 + mask_row_bytes * height;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(bitmap_header_bytes + image_bytes);
    put32(bytes, bitmap_header_bytes);
    put32(bytes, width);
    put32(bytes, height * 2);  // the colours, then the mask
    put16(bytes, 1);           // planes
    put16(bytes, 32);          // bits a pixel
    put32(bytes, 0);           // uncompressed
    put32(bytes, image_bytes);
    for (int unused = 0; unused < 4; ++unused) put32(bytes, 0);  // resolution, palette
    // The test comes before the decrement, so the body sees height - 1 down to 0 and the unsigned
    // counter does not wrap inside it; a height of 0 runs no row.
    for (std::uint32_t row = height; row-- > 0;) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba8& pixel = picture.pixels[row * width + x];
            bytes.insert(bytes.end(), {pixel.blue, pixel.green, pixel.red, pixel.alpha});
        }
    }
    for (std::uint32_t row = height; row-- > 0;) {
        std::vector<std::uint8_t> mask(mask_row_bytes, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            // The leftmost pixel takes the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
            if (picture.pixels[row * width + x].alpha == 0) mask[x / 8] |= static_cast<std::uint8_t>(0x80 >> x % 8);
        }
        bytes.insert(bytes.end(), mask.begin(), mask.end());
    }
    return bytes;
}

std::vector<std::uint8_t> icon_file(const std::vector<IconImage>& images) {
    std::vector<std::uint8_t> bytes;
    put16(bytes, 0);  // reserved
    put16(bytes, 1);  // an icon, not a cursor
    put16(bytes, static_cast<std::uint32_t>(images.size()));
    // Image data begins after the complete directory, so the first offset is known before any
    // entry is written: seven images give 6 + 16 * 7 = 118.
    auto offset = static_cast<std::uint32_t>(file_header_bytes + directory_entry_bytes * images.size());
    for (const IconImage& image : images) {
        // 256 is written as 0, in a byte.
        const auto size_byte = static_cast<std::uint8_t>(image.size_px);
        bytes.insert(bytes.end(), {size_byte, size_byte, 0, 0});  // width, height, no palette, reserved
        put16(bytes, 1);                                          // planes
        put16(bytes, 32);                                         // bits a pixel
        put32(bytes, static_cast<std::uint32_t>(image.data.size()));
        put32(bytes, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    // Must run in the same order as the loop above, because each stored offset is the sum of the
    // lengths before it.
    for (const IconImage& image : images) bytes.insert(bytes.end(), image.data.begin(), image.data.end());
    return bytes;
}

}  // namespace packaging
