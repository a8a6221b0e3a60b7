/*
 * Tests the summary line and the frame queue by themselves, then runs whole recordings into a GIF
 * file in a temporary directory. In those, the fixture opens a recorder, starts it and attaches it
 * to a screen and that screen's clock; the test draws, and finish() ends the recording and gives
 * back the counts to check. A paced program on the virtual clock gives exact counts. On the real
 * clock the machine's speed plays a part, so those tests check bounds instead.
 */
#include "screen/capture/recorder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "screen/capture/frame_queue.h"
#include "vga_demos/screen.h"

namespace screen {
namespace {

TEST(RecordingSummary, CountsInTheRightNumberWithTheirReasons) {
    struct Case {
        std::int64_t refreshes, dropped, late;
        const char* line;
    };
    // A count of 1 takes the singular and 2 the plural. A zero stands bare and a nonzero count
    // brings its reason: 8 dropped explains the drops alone, 1 late the lateness alone.
    const Case cases[] = {
        {1, 0, 0, "recorded 1 refresh into run.gif, 0 dropped, 0 late"},
        {2, 0, 0, "recorded 2 refreshes into run.gif, 0 dropped, 0 late"},
        {350, 8, 0, "recorded 350 refreshes into run.gif, 8 dropped because the encoder fell behind, 0 late"},
        {351, 0, 1,
         "recorded 351 refreshes into run.gif, 0 dropped, 1 late (the program was still drawing: they show the last frame "
         "it finished)"},
    };
    for (const Case& c : cases) {
        RecordingResult result;
        result.refreshes = c.refreshes;
        result.dropped = c.dropped;
        result.late = c.late;
        EXPECT_EQ(recording_summary(result, "run.gif"), c.line);
    }
}

TEST(FrameQueue, HandsFramesOverInOrderWithinItsCapacity) {
    FrameQueue<RecordedFrame> queue(2);
    // Both frames are taken before either is published, so a capacity of two is used up by frames
    // still being filled.
    RecordedFrame* first = queue.acquire(false);
    RecordedFrame* second = queue.acquire(false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(queue.acquire(false), nullptr) << "a full queue gives no frame";
    first->refresh = 1;
    second->refresh = 2;
    queue.publish(first);
    queue.publish(second);
    // next() hands over the oldest published frame but does not free it. Only release() does,
    // which is why the acquire after it gets the same pointer back.
    EXPECT_EQ(queue.next()->refresh, 1);
    queue.release(first);
    EXPECT_EQ(queue.acquire(false), first);
    queue.close();
    // No frame is free here: first has been taken again and second waits unread. This one thread
    // could not free one while it is inside the call, so closing must be enough to make acquire
    // return.
    EXPECT_EQ(queue.acquire(true), nullptr) << "a closed queue gives no frame";
    EXPECT_EQ(queue.next(), second) << "a closed queue still drains";
    EXPECT_EQ(queue.next(), nullptr);
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the six X's, so the pattern has to be a writable
        // array. Each test gets a directory of its own, which lets the tests below count what is
        // in it.
        char pattern[] = "/tmp/recorder_test.XXXXXX";
        directory = mkdtemp(pattern);
        file = directory + "/run.gif";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::unique_ptr<Recorder> open_recorder() {
        std::string reason;
        std::unique_ptr<Recorder> recorder = Recorder::open(file, RecordingFormat::gif, reason);
        // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which a function
        // with a result cannot do.
        EXPECT_TRUE(recorder) << reason;
        return recorder;
    }

    // A recording started and following a screen on its clock.
    std::unique_ptr<Recorder> follow(Screen& screen, VirtualClock& clock) {
        std::unique_ptr<Recorder> recorder = open_recorder();
        recorder->start(nullptr);
        recorder->follow_virtual_clock(screen, clock);
        return recorder;
    }
    // The type of the test's clock variable picks the overload, and with it the virtual or the
    // real way of following.
    std::unique_ptr<Recorder> follow(Screen& screen, SteadyClock& clock) {
        std::unique_ptr<Recorder> recorder = open_recorder();
        recorder->start(nullptr);
        recorder->follow_real_clock(screen, clock);
        return recorder;
    }

    static ConsoleSettings paced_console(int frame_limit) {
        ConsoleSettings console;
        console.pace_frames = true;
        console.frame_limit = frame_limit;
        return console;
    }

    std::string directory, file;
};

TEST_F(RecorderTest, OnTheVirtualClockEveryPacedFrameIsOneRefresh) {
    VirtualClock clock;
    Screen screen(clock, paced_console(1'000));
    std::unique_ptr<Recorder> recorder = follow(screen, clock);
    screen.poll_key();  // refreshes of text mode are not recorded
    screen.set_mode(ScreenMode::Mode13);
    for (int frame = 0; frame < 30; ++frame) {
        // Each turn sets a pixel in a new column and ends the frame with a poll, where the paced
        // wait happens: 30 turns must give 30 refreshes, none dropped.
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
    std::unique_ptr<Recorder> recorder = follow(screen, clock);
    // A whole virtual second passes without a graphics mode, so time alone must not start a file.
    // The result then says empty, which is kept apart from an error.
    clock.sleep_until_ns(1'000'000'000);
    const RecordingResult result = recorder->finish();
    EXPECT_TRUE(result.empty);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(std::filesystem::is_empty(directory));
}

// A run ended at once (a host signal) leaves no file, whether the recording
// was still going on or had already been put under its name.
TEST_F(RecorderTest, AnAbandonedRecordingLeavesNoFileBeforeOrAfterItsEnd) {
    for (const bool abandon_first : {true, false}) {
        SCOPED_TRACE(abandon_first ? "abandoned before the end" : "abandoned after the end");
        VirtualClock clock;
        Screen screen(clock, paced_console(1'000));
        std::unique_ptr<Recorder> recorder = follow(screen, clock);
        screen.set_mode(ScreenMode::Mode13);
        for (int frame = 0; frame < 5; ++frame) screen.poll_key();
        if (abandon_first) {
            // false means that no finished file had to be removed. The finish() after it must
            // report an error, since the recording can no longer be put under its name.
            EXPECT_FALSE(recorder->abandon());
            EXPECT_NE(recorder->finish().error, "");
        } else {
            // Fatal checks, because removing a finished file can only be tested once that file is
            // in place.
            ASSERT_EQ(recorder->finish().error, "");
            ASSERT_TRUE(std::filesystem::exists(file));
            EXPECT_TRUE(recorder->abandon()) << "the finished file was not removed";
        }
        // The whole directory is checked, so a leftover temporary name fails as well as the file
        // itself. It also shows that the second round starts without anything from the first.
        EXPECT_TRUE(std::filesystem::is_empty(directory));
    }
}

// A paced program on the real clock draws each frame in one colour, all of
// the screen, the next right after its wait: every recorded picture is one
// colour, a frame taken whole, never the top of the next one over the last.
TEST_F(RecorderTest, OnTheRealClockEachRefreshShowsAWholeFinishedFrame) {
    SteadyClock clock;
    const ConsoleSettings console = paced_console(40);
    Screen screen(clock, console);
    std::unique_ptr<Recorder> recorder = follow(screen, clock);
    screen.set_mode(ScreenMode::Mode13);
    for (int frame = 1; frame <= console.frame_limit; ++frame) {
        for (std::int16_t y = 0; y < 200; ++y) {
            // The frame's number is its colour, 1 to 40, so two neighbouring frames differ in
            // every pixel and a mixture of them would hold two values.
            for (std::int16_t x = 0; x < 320; ++x) screen.set_pixel(x, y, static_cast<std::int16_t>(frame));
        }
        screen.poll_key();
    }
    const RecordingResult result = recorder->finish();
    ASSERT_EQ(result.error, "");
    // A lower bound only: when drawing takes longer than a refresh, the refresh that passes
    // meanwhile is recorded too, with the last finished frame.
    EXPECT_GE(result.refreshes, console.frame_limit);

    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    // In integers 40 / 3 is 13. The file may hold fewer pictures than there were refreshes, but
    // the loop below needs enough of them to prove something.
    EXPECT_GE(gif->ImageCount, console.frame_limit / 3);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // The size is the picture's own, since a GIF picture may cover just a part of the screen.
        // DGifSlurp has unpacked it to one byte a pixel, so count bytes are compared with the
        // first.
        const int count = image.ImageDesc.Width * image.ImageDesc.Height;
        const GifByteType* pixels = image.RasterBits;
        EXPECT_TRUE(std::all_of(pixels, pixels + count, [&](GifByteType p) { return p == pixels[0]; }))
            << "picture " << i << " is torn";
    }
    DGifCloseFile(gif, &error);
}

// The capture thread reads the picture while the program thread draws it;
// under ThreadSanitizer this shows the two share nothing unguarded.
TEST_F(RecorderTest, OnTheRealClockEveryRefreshBegunBeforeTheEndIsRecorded) {
    SteadyClock clock;
    Screen screen(clock, ConsoleSettings{});
    std::unique_ptr<Recorder> recorder = follow(screen, clock);
    screen.set_mode(ScreenMode::Mode13);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (int value = 0; std::chrono::steady_clock::now() < end; ++value) {
        screen.set_pixel(static_cast<std::int16_t>(value % 320), 7, static_cast<std::int16_t>(value));
        // One index and three components rewrite palette entry 9, so the palette changes under the
        // capture thread as well as the pixels.
        screen.port_out(dac_write_index_port, 9);
        for (int k = 0; k < 3; ++k) screen.port_out(dac_data_port, static_cast<std::uint8_t>(value));
    }
    // The recording ends somewhere inside finish(), so the timeline is read on both sides of it.
    // Refreshes are numbered from 0, hence the + 1 below: 13 before and 14 after would allow 14 or
    // 15 recorded refreshes.
    const std::int64_t begun_before = screen.timeline().last_retrace_begun(clock.now_ns());
    const RecordingResult result = recorder->finish();
    const std::int64_t begun_after = screen.timeline().last_retrace_begun(clock.now_ns());
    EXPECT_EQ(result.error, "");
    EXPECT_GE(result.refreshes, begun_before + 1);
    EXPECT_LE(result.refreshes, begun_after + 1);
    // At 31,469 / 449, about 70 refreshes a second, 200 ms hold about 14. The 10 leaves some room
    // and still rules out a nearly empty recording.
    EXPECT_GE(result.refreshes, 10);
}

}  // namespace
}  // namespace screen
