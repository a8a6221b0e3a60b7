/*
 * Computes the display's line and frame from the clock alone, with no state that advances. Each
 * frame ends in its retrace lines, and times before the start give -1 or false.
 */
#include "vga_demos/refresh_timeline.h"

namespace screen {
namespace {
constexpr __int128 ns_per_second = 1'000'000'000;
}

std::int64_t RefreshTimeline::line_at(std::int64_t now_ns) const {
    const __int128 elapsed = now_ns - start_ns_;
    if (elapsed < 0) return -1;
    // The product needs 128 bits: at 31,469 lines a second, 64 would overflow after some 81 hours.
    return static_cast<std::int64_t>(elapsed * line_rate_hz / ns_per_second);
}

bool RefreshTimeline::in_retrace(std::int64_t now_ns) const {
    const std::int64_t line = line_at(now_ns);
    return line >= 0 && line % lines_per_frame_ >= lines_per_frame_ - retrace_lines;
}

std::int64_t RefreshTimeline::last_retrace_begun(std::int64_t now_ns) const {
    const std::int64_t line = line_at(now_ns);
    if (line < 0) return -1;
    const std::int64_t frame = line / lines_per_frame_;
    return line % lines_per_frame_ >= lines_per_frame_ - retrace_lines ? frame : frame - 1;
}

std::int64_t RefreshTimeline::retrace_start_ns(std::int64_t frame) const {
    return line_start_ns(frame * lines_per_frame_ + lines_per_frame_ - retrace_lines);
}

std::int64_t RefreshTimeline::line_start_ns(std::int64_t line) const {
    const __int128 scaled = static_cast<__int128>(line) * ns_per_second;
    // Rounded up, so that line_at() of the result is this line and not the one before.
    return start_ns_ + static_cast<std::int64_t>((scaled + line_rate_hz - 1) / line_rate_hz);
}

}  // namespace screen
