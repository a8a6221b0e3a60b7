// A Windows icon file (.ico): several sizes of one icon, each stored as a
// 32-bit bitmap with its transparency mask or, for the largest, as a PNG.
#pragma once

#include <cstdint>
#include <vector>

#include "packaging/icons/icon_picture.h"

namespace packaging {

// The sizes a Windows icon carries: Explorer's views, the taskbar and the
// window's title bar at scalings from 100 % to 200 % and more.
inline constexpr int windows_icon_sizes_px[] = {16, 24, 32, 48, 64, 128, 256};

struct IconImage {
    int size_px = 0;                 // width and height, 1 to 256
    std::vector<std::uint8_t> data;  // icon_bitmap's or a PNG file's bytes
};

// The picture as an icon file's bitmap: a BITMAPINFOHEADER whose height
// counts the mask too, the pixels as BGRA rows bottom up, then the mask (a
// bit a pixel, set where the pixel is wholly transparent), rows bottom up
// and each padded to 32 bits.
std::vector<std::uint8_t> icon_bitmap(const RgbaPicture& picture);

// The icon file of the images in the order given: its header, a directory
// entry for each image, then the images one after the other.
std::vector<std::uint8_t> icon_file(const std::vector<IconImage>& images);

}  // namespace packaging
