#include "screen/capture/recorder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "screen/capture/frame_queue.h"
#include "screen/screen.h"

namespace screen {
namespace {

TEST(FrameQueue, HandsFramesOverInOrderWithinItsCapacity) {
    FrameQueue queue(2);
    RecordedFrame* first = queue.acquire(false);
    RecordedFrame* second = queue.acquire(false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(queue.acquire(false), nullptr) << "a full queue gives no frame";
    first->refresh = 1;
    second->refresh = 2;
    queue.publish(first);
    queue.publish(second);
    EXPECT_EQ(queue.next()->refresh, 1);
    queue.release(first);
    EXPECT_EQ(queue.acquire(false), first);
    queue.close();
    EXPECT_EQ(queue.acquire(true), nullptr) << "a closed queue gives no frame";
    EXPECT_EQ(queue.next(), second) << "a closed queue still drains";
    EXPECT_EQ(queue.next(), nullptr);
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/recorder_test.XXXXXX";
        directory = mkdtemp(pattern);
        file = directory + "/run.gif";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::unique_ptr<Recorder> open_recorder() {
        std::string reason;
        std::unique_ptr<Recorder> recorder = Recorder::open(file, RecordingFormat::gif, reason);
        EXPECT_TRUE(recorder) << reason;
        return recorder;
    }

    std::string directory, file;
};

TEST_F(RecorderTest, OnTheVirtualClockEveryPacedFrameIsOneRefresh) {
    VirtualClock clock;
    ConsoleSettings console;
    console.pace_frames = true;
    console.frame_limit = 1'000;
    Screen screen(clock, console);
    std::unique_ptr<Recorder> recorder = open_recorder();
    recorder->start(nullptr);
    recorder->follow_virtual_clock(screen, clock);
    screen.poll_key();  // refreshes of text mode are not recorded
    screen.set_mode(ScreenMode::Mode13);
    for (int frame = 0; frame < 30; ++frame) {
        screen.set_pixel(static_cast<std::int16_t>(frame), 0, 40);
        screen.poll_key();
    }
    const RecordingResult result = recorder->finish();
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.refreshes, 30);
    EXPECT_EQ(result.dropped, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    // Only the file is left: its temporary name is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1);
}

TEST_F(RecorderTest, AProgramThatNeverLeavesTextModeRecordsNothing) {
    VirtualClock clock;
    Screen screen(clock, ConsoleSettings{});
    std::unique_ptr<Recorder> recorder = open_recorder();
    recorder->start(nullptr);
    recorder->follow_virtual_clock(screen, clock);
    clock.sleep_until_ns(1'000'000'000);
    const RecordingResult result = recorder->finish();
    EXPECT_TRUE(result.empty);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(std::filesystem::is_empty(directory));
}

// The capture thread reads the picture while the program thread draws it;
// under ThreadSanitizer this shows the two share nothing unguarded.
TEST_F(RecorderTest, OnTheRealClockEveryRefreshBegunBeforeTheEndIsRecorded) {
    SteadyClock clock;
    Screen screen(clock, ConsoleSettings{});
    std::unique_ptr<Recorder> recorder = open_recorder();
    recorder->start(nullptr);
    recorder->follow_real_clock(screen, clock);
    screen.set_mode(ScreenMode::Mode13);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (int value = 0; std::chrono::steady_clock::now() < end; ++value) {
        screen.set_pixel(static_cast<std::int16_t>(value % 320), 7, static_cast<std::int16_t>(value));
        screen.port_out(dac_write_index_port, 9);
        for (int k = 0; k < 3; ++k) screen.port_out(dac_data_port, static_cast<std::uint8_t>(value));
    }
    const std::int64_t begun_before = screen.timeline().last_retrace_begun(clock.now_ns());
    const RecordingResult result = recorder->finish();
    const std::int64_t begun_after = screen.timeline().last_retrace_begun(clock.now_ns());
    EXPECT_EQ(result.error, "");
    EXPECT_GE(result.refreshes, begun_before + 1);
    EXPECT_LE(result.refreshes, begun_after + 1);
    EXPECT_GE(result.refreshes, 10);
}

}  // namespace
}  // namespace screen
