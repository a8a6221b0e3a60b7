// Screenshots: the picture of a graphics mode as an indexed PNG of the mode's
// own size, its palette in 8-bit components, its pixel aspect recorded.
#pragma once

#include <string>

#include "screen/screen.h"

namespace screen {

// An 8-bit colour component from a 6-bit one: round(c * 255 / 63).
constexpr std::uint8_t eight_bit_component(std::uint8_t six_bit) {
    return static_cast<std::uint8_t>((six_bit * 255 * 2 + 63) / (63 * 2));
}

// Writes the picture as it stands, atomically (a temporary file beside the
// target, then a rename). Returns "" on success, else why it failed.
std::string write_screenshot(const Screen& screen, const std::string& path);

}  // namespace screen
