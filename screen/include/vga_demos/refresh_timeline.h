/// \file
/// The display's refresh timeline: frames of whole scan lines at 31,469 lines
/// a second, each ending with a two-line vertical retrace interval.
#pragma once

#include <cstdint>

#include "vga_demos/config.h"

namespace screen {

/// Scan lines from a start time on, lines_per_frame a frame, the last
/// retrace_lines of each the vertical retrace interval.
class VGA_DEMOS_API RefreshTimeline {
public:
    static constexpr std::int64_t line_rate_hz = 31'469;  ///< Scan lines a second.
    static constexpr std::int64_t retrace_lines = 2;      ///< The lines of each frame's retrace interval.

    /// A timeline of 449-line frames from time 0.
    RefreshTimeline() = default;
    /// A timeline of frames of lines_per_frame lines (at least 3) from start_ns.
    RefreshTimeline(std::int64_t start_ns, std::int64_t lines_per_frame)
        : start_ns_(start_ns), lines_per_frame_(lines_per_frame) {}

    /// The scan line in progress at a time (0 at the start of the timeline).
    std::int64_t line_at(std::int64_t now_ns) const;
    /// The frame in progress at a time; frame f ends with retrace interval f.
    std::int64_t frame_at(std::int64_t now_ns) const { return line_at(now_ns) / lines_per_frame_; }
    /// Whether the scan line in progress at that time is one of a retrace interval.
    bool in_retrace(std::int64_t now_ns) const;
    /// The newest retrace interval that has begun by that time; -1 before the first.
    std::int64_t last_retrace_begun(std::int64_t now_ns) const;
    /// When retrace interval f begins.
    std::int64_t retrace_start_ns(std::int64_t frame) const;

private:
    /// When scan line n begins: the first nanosecond at which line_at reaches n.
    std::int64_t line_start_ns(std::int64_t line) const;

    std::int64_t start_ns_ = 0;
    std::int64_t lines_per_frame_ = 449;
};

}  // namespace screen
