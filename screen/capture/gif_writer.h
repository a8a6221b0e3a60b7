// Animated GIFs through giflib: every frame with its own local palette, the
// file looping forever. GIF delays count hundredths of a second and
// browsers stretch any delay under 2/100 s, so refreshes are merged: a
// frame shows the first refresh of its group and lasts until the next
// frame's refresh begins, each frame's start rounded on its own from the
// exact timeline, so the speed is right on average and never drifts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "screen/capture/frame_writer.h"

namespace screen {

// When a refresh begins, counted from the recording's first, rounded to
// the nearest hundredth of a second.
std::int64_t refresh_start_cs(std::int64_t refresh, std::int64_t lines_per_frame);

// The shortest delay browsers keep as it is, and the longest the file's
// 16-bit field holds.
inline constexpr std::int64_t shortest_gif_delay_cs = 2;
inline constexpr std::int64_t longest_gif_delay_cs = 65'535;

std::unique_ptr<FrameWriter> open_gif_writer(const std::string& path, ScreenMode mode, std::string& reason);

}  // namespace screen
