// Apart from taking pictures, so that the encoders, which are loaded as a
// module of their own, can have it without the screen.
#include "screen/capture/recorded_frame.h"

namespace screen {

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
