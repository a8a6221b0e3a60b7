// quellmar run as a user runs it, headless and unpaced: the picture and
// palette it leaves after N frames, how it ends, and what it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>
#include <filesystem>
#include <map>
#include <vector>

#include "quellmar/pillar_renderer.h"
#include "screen/capture/screenshot.h"
#include "screen/testing/fake_clock.h"
#include "screen/testing/png_reader.h"
#include "tests/support/headless_run.h"
#include "tests/support/run_process.h"
#include "tests/support/windowed_program.h"
#include "tests/support/x_display.h"

namespace {

using e2e::ProcessOptions;
using e2e::ProcessResult;
using e2e::Stdin;

struct Picture {
    std::vector<std::uint8_t> pixels;  // 320 x 200, rows top first
    std::array<screen::Rgb, 256> palette;
};

// The pictures the same frames leave in-process, on a screen whose clock
// stands still, for each of the given frame counts (ascending).
std::map<int, Picture> in_process_pictures(const std::vector<int>& frame_counts) {
    screen::testing::FakeClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    quellmar::PillarRenderer pillar;
    screen.set_mode(screen::ScreenMode::Mode13);
    pillar.load_ramps(screen);
    std::map<int, Picture> pictures;
    int frame = 0;
    for (int wanted : frame_counts) {
        while (frame < wanted) {
            pillar.scroller().advance_frame();
            pillar.advance_phases();
            pillar.draw_frame(screen);
            ++frame;
        }
        Picture& picture = pictures[wanted];
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) picture.pixels.push_back(screen.pixel(x, y));
        }
        for (int entry = 0; entry < 256; ++entry) picture.palette[entry] = screen.palette_entry(entry);
    }
    return pictures;
}

class QuellmarRun : public e2e::HeadlessRun {
protected:
    QuellmarRun() : HeadlessRun("quellmar") {}

    // What holds after any number of frames, whatever the frame: only the
    // column's band is drawn, in the ramps' colours, and the palette is the
    // default one with the two ramps loaded.
    static void expect_pillar_picture(const screen::testing::IndexedImage& image) {
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, 320U);
        ASSERT_EQ(image.height, 200U);
        for (std::uint32_t y = 0; y < 200; ++y) {
            int column = 0;
            for (std::uint32_t x = 0; x < 320; ++x) {
                const std::uint8_t index = image.at(x, y);
                if (x < 135 || x > 177) {
                    ASSERT_EQ(index, 0) << x << "," << y;
                }
                if (index != 0) {
                    ASSERT_TRUE((index >= 16 && index <= 30) || (index >= 32 && index <= 45)) << x << "," << y;
                    ++column;
                }
            }
            ASSERT_EQ(column, 31) << "row " << y;
        }
        ASSERT_EQ(image.palette.size(), 256U);
        for (int entry = 0; entry < 256; ++entry) {
            screen::Rgb expected = screen::default_palette[entry];
            if (entry >= 16 && entry <= 31) expected = {static_cast<std::uint8_t>(4 * (entry - 16)), 30, 30};
            if (entry >= 32 && entry <= 47) {
                const auto grey = static_cast<std::uint8_t>(2 * (entry - 32));
                expected = {grey, grey, grey};
            }
            EXPECT_EQ(image.palette[entry].red, screen::eight_bit_component(expected.red)) << "entry " << entry;
            EXPECT_EQ(image.palette[entry].green, screen::eight_bit_component(expected.green)) << "entry " << entry;
            EXPECT_EQ(image.palette[entry].blue, screen::eight_bit_component(expected.blue)) << "entry " << entry;
        }
    }

    static void expect_same_picture(const screen::testing::IndexedImage& image, const Picture& picture) {
        ASSERT_EQ(image.indices, picture.pixels);
        for (int entry = 0; entry < 256; ++entry) {
            ASSERT_EQ(image.palette[entry].red, screen::eight_bit_component(picture.palette[entry].red));
            ASSERT_EQ(image.palette[entry].green, screen::eight_bit_component(picture.palette[entry].green));
            ASSERT_EQ(image.palette[entry].blue, screen::eight_bit_component(picture.palette[entry].blue));
        }
    }

};

// 32 and 126 end the two phase cycles, 193 brings the first letter into the
// bottom row, 2,016 ends both cycles together, 3,817 is the message's restart.
TEST_F(QuellmarRun, FrameLimitLeavesThePictureOfThatManyFrames) {
    const std::vector<int> frame_counts = {1, 32, 126, 127, 193, 2016, 3817};
    const std::map<int, Picture> expected = in_process_pictures(frame_counts);
    for (int frames : frame_counts) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        run_frames(frames);
        const screen::testing::IndexedImage image = screen::testing::read_indexed_png(shot);
        expect_pillar_picture(image);
        expect_same_picture(image, expected.at(frames));
    }
}

TEST_F(QuellmarRun, AKeyFromStandardInputEndsTheRunAfterTheFirstFrame) {
    const std::map<int, Picture> expected = in_process_pictures({1});
    ProcessOptions piped;
    piped.stdin_kind = Stdin::bytes;
    piped.stdin_bytes = "q";
    const ProcessResult result = run(piped);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const screen::testing::IndexedImage image = screen::testing::read_indexed_png(shot);
    expect_pillar_picture(image);
    expect_same_picture(image, expected.at(1));
}

// In a 960 x 720 window, a 320 x 200 pixel is 3 window pixels wide, so the
// column's band, x = 135 to 177, covers window columns 405 to 533.
bool window_shows_the_pillar(const e2e::WindowImage& image) {
    if (image.width != 960 || image.height != 720) return false;
    for (const int y : {100, 360, 600}) {
        int lit = 0;
        for (int x = 0; x < 960; ++x) {
            const bool band = x >= 405 && x <= 533;
            if (!band && image.at(x, y) != 0) return false;
            lit += band && image.at(x, y) != 0;
        }
        if (lit < 31 * 3 - 6) return false;
    }
    return true;
}

TEST_F(QuellmarRun, InAWindowTheTextScrollsAtOneFramePerRefresh) {
    if (!SCREEN_WINDOW_OUTPUT) GTEST_SKIP() << "this build has no window output";
    if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
    e2e::XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    constexpr int frames = 140;
    const auto started = std::chrono::steady_clock::now();
    e2e::WindowedProgram program("quellmar", display.name(), directory,
                                 {{"SCREEN_FRAMES", std::to_string(frames)}, {"SCREEN_SHOT", shot}});
    ASSERT_TRUE(program.started());
    const std::optional<unsigned long> window = display.wait_for_window("quellmar", 20);
    ASSERT_TRUE(window) << program.err();
    display.resize(*window, 960, 720);

    bool shown = false;
    for (int attempt = 0; attempt < 100 && !shown && program.running(); ++attempt) {
        shown = window_shows_the_pillar(display.capture(*window));
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(shown) << "the window never showed the pillar alone on black";

    ASSERT_EQ(program.wait(30), 0) << program.err();
    const double elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(program.out(), "");
    // Paced to the refresh, the last frame ends at retrace interval 139,
    // (139 * 449 + 447) scan lines of 1/31,469 s after the mode switch; an
    // unpaced run would take a few milliseconds.
    EXPECT_GE(elapsed_s, (139.0 * 449 + 447) / 31469);
    RecordProperty("frames_per_second", std::to_string(frames / elapsed_s));

    const screen::testing::IndexedImage image = screen::testing::read_indexed_png(shot);
    expect_pillar_picture(image);
    expect_same_picture(image, in_process_pictures({frames}).at(frames));
}

}  // namespace
