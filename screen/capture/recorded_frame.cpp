#include "screen/capture/recorded_frame.h"

#include "screen/capture/screenshot.h"

namespace screen {

void take_picture(const Screen& screen, ScreenMode mode, RecordedFrame& frame) {
    frame.mode = mode;
    frame.entries.resize(static_cast<std::size_t>(frame.width()) * static_cast<std::size_t>(frame.height()));
    screen.shown_entries(mode, frame.entries.data());
    for (int entry = 0; entry < 256; ++entry) frame.palette[entry] = screen.palette_entry(entry);
}

std::array<std::uint32_t, 256> rgb_words(const Palette& palette) {
    std::array<std::uint32_t, 256> words{};
    for (std::size_t entry = 0; entry < palette.size(); ++entry) {
        const Rgb rgb = palette[entry];
        words[entry] = static_cast<std::uint32_t>(eight_bit_component(rgb.red)) << 16 |
                       static_cast<std::uint32_t>(eight_bit_component(rgb.green)) << 8 |
                       eight_bit_component(rgb.blue);
    }
    return words;
}

}  // namespace screen
