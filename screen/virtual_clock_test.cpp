/*
 * Checks the virtual clock first alone, then as the time source of a Screen. The first test drives
 * jumps directly and records what the listener hears. The other two let port reads or key polls
 * move time, and compare each stop with the retrace starts of the screen's own timeline. That
 * timeline is fetched after set_mode, since the mode decides the lines per frame.
 */
#include "screen/virtual_clock.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "vga_demos/screen.h"

namespace screen {
namespace {

TEST(VirtualClock, JumpsToADeadlineAheadAndTellsTheListenerFirst) {
    VirtualClock clock;
    std::vector<std::pair<std::int64_t, std::int64_t>> jumps;
    clock.set_jump_listener([&](std::int64_t from_ns, std::int64_t to_ns) {
        EXPECT_EQ(clock.now_ns(), from_ns) << "the listener sees the moment before the jump";
        jumps.emplace_back(from_ns, to_ns);
    });
    EXPECT_EQ(clock.now_ns(), 0);
    clock.sleep_until_ns(1'000);
    // A deadline equal to the present, or behind it as in the next call, neither moves time nor
    // reaches the listener, so only two jumps are recorded.
    clock.sleep_until_ns(1'000);
    clock.sleep_until_ns(500);
    EXPECT_EQ(clock.now_ns(), 1'000);
    clock.sleep_until_ns(7'777);
    EXPECT_EQ(clock.now_ns(), 7'777);
    EXPECT_EQ(jumps, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1'000}, {1'000, 7'777}}));
}

// A wait for the retrace bit on the virtual clock: time moves only through
// the wait, to the exact start of each interval, and each loop passes once.
TEST(VirtualClock, ARetraceWaitLoopPassesAtTheStartOfEachInterval) {
    for (const ScreenMode mode : {ScreenMode::Mode13, ScreenMode::Mode11}) {
        VirtualClock clock;
        Screen screen(clock, ConsoleSettings{});
        // Starts away from zero, so the timeline has to count from the mode set and not from the
        // clock's origin.
        clock.sleep_until_ns(123'456);
        screen.set_mode(mode);
        const RefreshTimeline timeline = screen.timeline();
        for (std::int64_t retrace = 0; retrace < 200; ++retrace) {
            // The bit must be set by the third read; a fourth would fail the assertion, which also
            // keeps a stuck clock from looping forever.
            int reads = 1;
            while ((screen.port_in(input_status_port) & retrace_bit) == 0) ASSERT_LT(++reads, 4);
            ASSERT_EQ(clock.now_ns(), timeline.retrace_start_ns(retrace)) << "retrace " << retrace;
        }
        // 200 refreshes of 449 or 525 lines, the last two of each the retrace.
        const std::int64_t lines = geometry_of(mode).lines_per_frame * 200 - 2;
        // Lines over a 31,469 Hz line rate, in nanoseconds rounded up: 449-line frames give 89,798
        // lines, about 2.8535 s.
        EXPECT_EQ(clock.now_ns() - 123'456, (lines * 1'000'000'000 + 31'468) / 31'469);
    }
}

TEST(VirtualClock, APacedFrameEndsAtTheNextRetraceStart) {
    VirtualClock clock;
    ConsoleSettings console;
    console.pace_frames = true;
    console.frame_limit = 1'000;
    Screen screen(clock, console);
    screen.set_mode(ScreenMode::Mode13);
    const RefreshTimeline timeline = screen.timeline();
    for (std::int64_t retrace = 0; retrace < 100; ++retrace) {
        ASSERT_EQ(screen.poll_key(), "");
        ASSERT_EQ(clock.now_ns(), timeline.retrace_start_ns(retrace));
    }
}

}  // namespace
}  // namespace screen
