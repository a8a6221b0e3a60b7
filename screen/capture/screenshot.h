// Screenshots: the picture of a graphics mode as an indexed PNG of the mode's
// own size, its palette in 8-bit components, its pixel aspect recorded.
#pragma once

#include <string>

#include "vga_demos/screen.h"

namespace screen {

// Writes the picture as it stands, atomically (a pending file beside the
// target that takes its place once complete). Returns "" on success, else
// why it failed. placed_at, when given, gets the file put in place, which
// for a symbolic link is the file it leads to.
std::string write_screenshot(const Screen& screen, const std::string& path, std::string* placed_at = nullptr);

}  // namespace screen
