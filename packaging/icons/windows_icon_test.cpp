#include "packaging/icons/windows_icon.h"

#include <gtest/gtest.h>

namespace packaging {
namespace {

std::uint32_t read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

// Rows bottom up in blue, green, red, alpha order, and the mask marking the
// one transparent pixel, as Windows reads the bitmap of an icon.
TEST(IconBitmap, StoresRowsBottomUpInBgraWithTheTransparencyMask) {
    const RgbaPicture picture{3, 2,
                              {{1, 2, 3, 255}, {4, 5, 6, 255}, {0, 0, 0, 0},  // top row, transparent at its end
                               {7, 8, 9, 255}, {10, 11, 12, 128}, {13, 14, 15, 255}}};
    const std::vector<std::uint8_t> bytes = icon_bitmap(picture);
    ASSERT_EQ(bytes.size(), 40U + 3 * 2 * 4 + 4 * 2);
    EXPECT_EQ(read32(bytes, 0), 40U);      // header size
    EXPECT_EQ(read32(bytes, 4), 3U);       // width
    EXPECT_EQ(read32(bytes, 8), 4U);       // twice the height: colours and mask
    EXPECT_EQ(read16(bytes, 12), 1U);      // planes
    EXPECT_EQ(read16(bytes, 14), 32U);     // bits a pixel
    EXPECT_EQ(read32(bytes, 16), 0U);      // uncompressed
    EXPECT_EQ(read32(bytes, 20), 32U);     // colours and mask in bytes
    const std::vector<std::uint8_t> colours(bytes.begin() + 40, bytes.begin() + 64);
    EXPECT_EQ(colours, (std::vector<std::uint8_t>{9, 8, 7, 255, 12, 11, 10, 128, 15, 14, 13, 255,  //
                                                  3, 2, 1, 255, 6, 5, 4, 255, 0, 0, 0, 0}));
    // The bottom row's mask first, each row in 32 bits; the pixel of alpha
    // 128 is drawn, not masked.
    const std::vector<std::uint8_t> mask(bytes.begin() + 64, bytes.end());
    EXPECT_EQ(mask, (std::vector<std::uint8_t>{0, 0, 0, 0, 0x20, 0, 0, 0}));
}

TEST(IconBitmap, PadsEachMaskRowTo32Bits) {
    struct Case {
        int width;
        std::size_t mask_row_bytes;
    };
    for (const Case& c : {Case{1, 4}, Case{32, 4}, Case{33, 8}, Case{256, 32}}) {
        const RgbaPicture picture{c.width, 1, std::vector<Rgba8>(static_cast<std::size_t>(c.width), Rgba8{})};
        const std::vector<std::uint8_t> bytes = icon_bitmap(picture);
        EXPECT_EQ(bytes.size(), 40 + static_cast<std::size_t>(c.width) * 4 + c.mask_row_bytes) << "width " << c.width;
        // Every pixel transparent: the mask's bits are set up to the width,
        // the padding left clear.
        std::size_t set_bits = 0;
        for (std::size_t i = 40 + static_cast<std::size_t>(c.width) * 4; i < bytes.size(); ++i) {
            set_bits += static_cast<std::size_t>(__builtin_popcount(bytes[i]));
        }
        EXPECT_EQ(set_bits, static_cast<std::size_t>(c.width)) << "width " << c.width;
    }
}

// The directory says each image's size, its length and where it starts,
// 256 written as 0; the images follow it in order.
TEST(IconFile, ListsEachImageAndPlacesThemInOrder) {
    const std::vector<IconImage> images = {{16, {1, 2, 3, 4, 5}}, {256, {6, 7, 8}}};
    const std::vector<std::uint8_t> bytes = icon_file(images);
    ASSERT_EQ(bytes.size(), 6U + 2 * 16 + 5 + 3);
    EXPECT_EQ(read16(bytes, 0), 0U);
    EXPECT_EQ(read16(bytes, 2), 1U);  // an icon
    EXPECT_EQ(read16(bytes, 4), 2U);  // two images
    struct Entry {
        std::uint8_t size_byte;
        std::uint32_t length, offset;
    };
    const Entry expected[] = {{16, 5, 38}, {0, 3, 43}};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t entry = 6 + 16 * i;
        EXPECT_EQ(bytes[entry], expected[i].size_byte) << "width of image " << i;
        EXPECT_EQ(bytes[entry + 1], expected[i].size_byte) << "height of image " << i;
        EXPECT_EQ(read16(bytes, entry + 2), 0U) << "no palette, reserved";
        EXPECT_EQ(read16(bytes, entry + 4), 1U) << "planes";
        EXPECT_EQ(read16(bytes, entry + 6), 32U) << "bits a pixel";
        EXPECT_EQ(read32(bytes, entry + 8), expected[i].length);
        EXPECT_EQ(read32(bytes, entry + 12), expected[i].offset);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 38, bytes.end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace packaging
