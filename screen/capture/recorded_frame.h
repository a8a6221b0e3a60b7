// One picture of a recording: what the display showed at the start of a
// retrace interval, and how many refreshes in a row showed it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vga_demos/screen.h"

namespace screen {

struct RecordedFrame {
    // The first refresh it shows, counted from the recording's first (0),
    // and how many refreshes from there on showed the same picture.
    std::int64_t refresh = 0;
    std::int64_t refreshes = 1;
    ScreenMode mode = ScreenMode::Mode13;
    // The palette entry of every pixel, row by row (see Screen::shown_entries).
    std::vector<std::uint8_t> entries;
    // A Mode11 picture's pixels as the screen keeps them, eight a byte
    // (see Screen::copy_pixel_storage), for an encoder that compares a
    // picture with the one before at an eighth of the cost; empty for
    // Mode13, whose storage is its entries.
    std::vector<std::uint8_t> bits;
    Palette palette{};

    int width() const { return geometry_of(mode).width; }
    int height() const { return geometry_of(mode).height; }
};

// Copies the picture as it stands, of the screen's current mode, into the
// frame, reusing its storage; on the thread that draws.
void take_picture(const Screen& screen, RecordedFrame& frame);
// Fills the frame with a picture of the mode from a copy of its pixel
// storage and its palette.
void set_picture(ScreenMode mode, const std::uint8_t* storage, const Palette& palette, RecordedFrame& frame);

// The frame's colours as 8-bit red, green and blue in one word, 0x00RRGGBB,
// one per palette entry.
std::array<std::uint32_t, 256> rgb_words(const Palette& palette);

}  // namespace screen
