/*
 * Fills a frame from the screen: mode, pixel entries, then palette.
 */
#include "screen/capture/recorded_frame.h"

#include "screen/capture/screenshot.h"

namespace screen {

void take_picture(const Screen& screen, ScreenMode mode, RecordedFrame& frame) {
    // Must come first: width() and height() depend on it, as in 320 * 200 entries for Mode13.
    frame.mode = mode;
    frame.entries.resize(static_cast<std::size_t>(frame.width()) * static_cast<std::size_t>(frame.height()));
    screen.shown_entries(mode, frame.entries.data());
    for (int entry = 0; entry < 256; ++entry) frame.palette[entry] = screen.palette_entry(entry);
}

}  // namespace screen
