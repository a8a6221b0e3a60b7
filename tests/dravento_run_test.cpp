// dravento run as a user runs it, headless and unpaced: the picture it
// leaves after N frames, how it ends, and what it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "dravento/star_swarm.h"
#include "screen/capture/screenshot.h"
#include "vga_demos/random_source.h"
#include "screen/testing/fake_clock.h"
#include "screen/testing/png_reader.h"
#include "tests/support/headless_run.h"
#include "tests/support/run_process.h"

namespace {

using e2e::ProcessOptions;
using e2e::ProcessResult;
using e2e::Stdin;

class DraventoRun : public e2e::HeadlessRun {
protected:
    DraventoRun() : HeadlessRun("dravento") {}

    // The screenshot must be the picture the same frames draw in-process;
    // returns its number of lit pixels.
    int expect_picture_after(int frames) {
        screen::testing::FakeClock clock;
        screen::Screen expected(clock, screen::ConsoleSettings{});
        screen::RandomSource source;
        dravento::StarSwarm swarm;
        swarm.scatter_stars(source);
        expected.set_mode(screen::ScreenMode::Mode11);
        for (int frame = 0; frame < frames; ++frame) swarm.step_frame(expected);

        const screen::testing::IndexedImage image = screen::testing::read_indexed_png(shot);
        EXPECT_TRUE(image.ok);
        if (!image.ok) return -1;
        EXPECT_EQ(image.width, 640U);
        EXPECT_EQ(image.height, 480U);
        EXPECT_EQ(image.palette.size(), 2U);
        if (image.palette.size() == 2) {
            EXPECT_EQ(image.palette[0].red + image.palette[0].green + image.palette[0].blue, 0);
            EXPECT_EQ(image.palette[1].red & image.palette[1].green & image.palette[1].blue, 255);
        }
        int lit = 0, different = 0;
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                lit += image.at(x, y) != 0;
                different += image.at(x, y) != expected.pixel(static_cast<int>(x), static_cast<int>(y));
            }
        }
        EXPECT_EQ(different, 0);
        return lit;
    }

};

TEST_F(DraventoRun, FrameLimitLeavesThePictureOfThatManyFrames) {
    // Frames 1 to 3 have known lit counts; the others cover stars arriving,
    // restarting from depth 0 and reappearing at depth 299, and a second cycle.
    struct Run {
        int frames;
        std::optional<int> lit;
    };
    const Run runs[] = {{1, 300}, {2, 1865}, {3, 1895}, {175, {}}, {301, {}}, {302, {}}, {600, {}}};
    for (const auto& [frames, lit] : runs) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        run_frames(frames);
        const int found = expect_picture_after(frames);
        if (lit) {
            EXPECT_EQ(found, *lit);
        }
        EXPECT_GT(found, 0);
    }
}

TEST_F(DraventoRun, AByteOnStandardInputEndsTheRunAfterTheFirstFrame) {
    ProcessOptions piped;
    piped.stdin_kind = Stdin::bytes;
    piped.stdin_bytes = "x";
    const ProcessResult result = run(piped);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(expect_picture_after(1), 300);
}

}  // namespace
