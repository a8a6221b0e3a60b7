/*
 * Checks the timeline at the nanosecond where a line, retrace or frame begins and at the one
 * before, for frames of 449 and 525 lines, then over an hour for drift.
 */
#include "vga_demos/refresh_timeline.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

TEST(RefreshTimeline, Mode13FramesAre449LinesEndingInTwoRetraceLines) {
    const RefreshTimeline timeline(1'000, 449);
    const std::int64_t retrace0 = timeline.retrace_start_ns(0);
    EXPECT_EQ(timeline.line_at(retrace0), 447);
    EXPECT_EQ(timeline.line_at(retrace0 - 1), 446);
    EXPECT_TRUE(timeline.in_retrace(retrace0));
    EXPECT_FALSE(timeline.in_retrace(retrace0 - 1));
    // 447 lines of 1/31,469 s after the start: 14,204,455.9 ns.
    EXPECT_EQ(retrace0, 1'000 + 14'204'456);
    const std::int64_t frame1 = 1'000 + (449 * 1'000'000'000LL + 31'468) / 31'469;  // line 449 begins
    EXPECT_TRUE(timeline.in_retrace(frame1 - 1));
    EXPECT_FALSE(timeline.in_retrace(frame1 + 1));
    EXPECT_EQ(timeline.frame_at(frame1 + 1), 1);
    EXPECT_EQ(timeline.last_retrace_begun(frame1 + 1), 0);
    EXPECT_EQ(timeline.last_retrace_begun(retrace0 - 1), -1);
    EXPECT_EQ(timeline.last_retrace_begun(0), -1);
}

TEST(RefreshTimeline, RatesAre70_09And59_94PerSecondWithoutDrift) {
    const RefreshTimeline mode13(0, 449);
    const RefreshTimeline mode11(0, 525);
    // Over an hour, the retrace interval count matches the exact rate.
    const std::int64_t hour_ns = 3'600LL * 1'000'000'000;
    // Frames count from 0, so one more than the last is how many retraces have begun. Plain
    // division matches because the hour ends 312 lines into a frame here and 225 in the next, both
    // before the retrace.
    EXPECT_EQ(mode13.last_retrace_begun(hour_ns) + 1, 3'600LL * 31'469 / 449);  // 252,312: 70.087 Hz
    EXPECT_EQ(mode11.last_retrace_begun(hour_ns) + 1, 3'600LL * 31'469 / 525);  // 215,787: 59.941 Hz
    for (std::int64_t f : {0LL, 1LL, 69LL, 70LL, 252'315LL}) {
        const std::int64_t start = mode13.retrace_start_ns(f);
        EXPECT_EQ(mode13.last_retrace_begun(start), f);
        EXPECT_EQ(mode13.last_retrace_begun(start - 1), f - 1);
    }
}

}  // namespace
}  // namespace screen
