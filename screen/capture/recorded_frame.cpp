/*
 * Fills a frame's mode, pixels and palette, from the live screen or from an earlier copy of its
 * storage; the caller sets the refresh numbers.
 */
#include "screen/capture/recorded_frame.h"

#include "screen/capture/screenshot.h"

namespace screen {

namespace {

std::size_t pixel_count(const RecordedFrame& frame) {
    return static_cast<std::size_t>(frame.width()) * static_cast<std::size_t>(frame.height());
}

}  // namespace

void take_picture(const Screen& screen, RecordedFrame& frame) {
    // Set before anything is sized: pixel_count goes by the frame's mode, and a reused frame still
    // holds its previous one.
    frame.mode = screen.mode();
    frame.entries.resize(pixel_count(frame));
    if (frame.mode == ScreenMode::Mode11) {
        frame.bits.resize(pixel_count(frame) / 8);
        screen.copy_pixel_storage(frame.bits.data());
        Screen::entries_of_storage(frame.mode, frame.bits.data(), frame.entries.data());
    } else {
        // Drops bits a reused frame may keep from a Mode11 picture; here the storage is already
        // one entry a pixel.
        frame.bits.clear();
        screen.copy_pixel_storage(frame.entries.data());
    }
    for (int entry = 0; entry < 256; ++entry) frame.palette[entry] = screen.palette_entry(entry);
}

void set_picture(ScreenMode mode, const std::uint8_t* storage, const Palette& palette, RecordedFrame& frame) {
    frame.mode = mode;
    frame.entries.resize(pixel_count(frame));
    Screen::entries_of_storage(mode, storage, frame.entries.data());
    if (mode == ScreenMode::Mode11) {
        // Takes one byte per eight pixels, so storage may be a larger buffer, as the recorder's
        // is.
        frame.bits.assign(storage, storage + pixel_count(frame) / 8);
    } else {
        frame.bits.clear();
    }
    frame.palette = palette;
}

}  // namespace screen
