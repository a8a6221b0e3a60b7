// orbelune run as a user runs it, headless: the picture and palette it leaves
// after N passes, how it ends, and what it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "orbelune/rotating_palette.h"
#include "screen/capture/screenshot.h"
#include "screen/testing/png_reader.h"
#include "tests/support/headless_run.h"
#include "tests/support/run_process.h"

namespace {

using e2e::ProcessOptions;
using e2e::ProcessResult;
using e2e::Stdin;

// Each test first runs the program, which leaves its screenshot at `shot`, and then calls
// expect_picture_after to compare that file with values worked out here. The ASSERT checks in that
// helper return only from the helper, so the calling test carries on after a failure.
class OrbeluneRun : public e2e::HeadlessRun {
protected:
    OrbeluneRun() : HeadlessRun("orbelune") {}

    // The picture must be the pattern, the palette the rotation after the
    // given number of passes, every other entry the mode's default.
    void expect_picture_after(int passes) {
        const screen::testing::IndexedImage image = screen::testing::read_indexed_png(shot);
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, 320U);
        ASSERT_EQ(image.height, 200U);
        for (std::uint32_t y = 0; y < 200; ++y) {
            for (std::uint32_t x = 0; x < 320; ++x) {
                // Colours 1 to 128 fill the top 192 rows and the last 8 rows stay 0. For example,
                // x = 200, y = 10 gives 200 ^ 10 = 194, 194 & 127 = 66, so entry 67.
                ASSERT_EQ(image.at(x, y), y < 192 ? ((x ^ y) & 127) + 1 : 0) << x << "," << y;
            }
        }
        orbelune::RotatingPalette generator;
        screen::Rgb table[128];
        // Components are asked for in ascending order, 0 to 383, red, green, blue for each entry;
        // the braces guarantee left-to-right evaluation.
        for (int q = 0; q < 128; ++q) {
            const auto n = static_cast<std::int16_t>(3 * q);
            table[q] = {static_cast<std::uint8_t>(generator.palette_component(n)),
                        static_cast<std::uint8_t>(generator.palette_component(n + 1)),
                        static_cast<std::uint8_t>(generator.palette_component(n + 2))};
        }
        ASSERT_EQ(image.palette.size(), 256U);
        for (int entry = 0; entry < 256; ++entry) {
            // Each pass moves the table down one entry and the mask wraps it. After 1 pass, entry
            // 1 holds table[1] and entry 128 holds table[128 & 127] = table[0].
            const screen::Rgb expected = entry >= 1 && entry <= 128 ? table[(passes + entry - 1) & 127]
                                                                     : screen::default_palette[entry];
            EXPECT_EQ(image.palette[entry].red, screen::eight_bit_component(expected.red)) << "entry " << entry;
            EXPECT_EQ(image.palette[entry].green, screen::eight_bit_component(expected.green)) << "entry " << entry;
            EXPECT_EQ(image.palette[entry].blue, screen::eight_bit_component(expected.blue)) << "entry " << entry;
        }
    }

};

TEST_F(OrbeluneRun, FrameLimitLeavesThePictureAfterThatManyPasses) {
    // 128 passes bring the rotation back to its start, so 129 must look like 1, and 200 like 72.
    for (int passes : {1, 2, 64, 128, 129, 200}) {
        SCOPED_TRACE("passes " + std::to_string(passes));
        run_frames(passes);
        expect_picture_after(passes);
    }
}

TEST_F(OrbeluneRun, StandardInputEndsTheRunAfterTheFirstPass) {
    ProcessOptions piped;
    piped.stdin_kind = Stdin::bytes;
    piped.stdin_bytes = "ab";
    // Two bytes are waiting, yet the picture must be that of a single pass.
    const ProcessResult from_pipe = run(piped);
    EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
    EXPECT_EQ(from_pipe.out, "");
    expect_picture_after(1);

    const ProcessResult from_null = run({});
    EXPECT_EQ(from_null.status, 0) << from_null.err;
    EXPECT_EQ(from_null.out, "");
    expect_picture_after(1);
}

TEST_F(OrbeluneRun, HostSignalsEndTheRunWithTheirStatus) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        ProcessOptions options;
        options.stdin_kind = Stdin::open_pipe;  // the key poll waits for a byte
        options.signal_number = signal_number;
        options.signal_after_s = 0.3;
        const ProcessResult result = run(options);
        // The status follows the shell's convention: SIGINT (2) gives 130, SIGTERM (15) 143 and
        // SIGHUP (1) 129. A run ended this way leaves no screenshot.
        EXPECT_EQ(result.status, 128 + signal_number);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(shot));
    }
}

TEST_F(OrbeluneRun, BadSettingsAreAStartupFailure) {
    // Keep one variable in each map: the check on standard error takes the first key as the name
    // the message must mention.
    const std::map<std::string, std::string> refused[] = {
        {{"SCREEN_OUTPUT", "projector"}}, {{"SCREEN_FRAMES", "none"}}, {{"SCREEN_SHOT", directory + "/shot.gif"}}};
    for (const auto& environment : refused) {
        ProcessOptions options;
        options.environment = environment;
        const ProcessResult result = run(options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "\r\nError during run-time initialization\r\n");
        EXPECT_NE(result.err.find(environment.begin()->first), std::string::npos) << result.err;
    }
}

TEST_F(OrbeluneRun, AScreenshotThatCannotBeWrittenFailsTheRunAtItsStart) {
    ProcessOptions options;
    // With a limit of one frame the run would end by itself if the path were accepted, so the test
    // cannot hang.
    options.environment["SCREEN_FRAMES"] = "1";
    options.environment["SCREEN_SHOT"] = directory + "/no/such/dir/shot.png";
    const ProcessResult result = run(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\r\nError during run-time initialization\r\n");
    EXPECT_NE(result.err.find("screenshot"), std::string::npos) << result.err;
}

}  // namespace
