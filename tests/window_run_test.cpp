// orbelune in a window on a private X server: what the window shows, which
// keys end the run, and how closing the window and host signals end it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "orbelune/rotating_palette.h"
#include "screen/capture/screenshot.h"
#include "screen/testing/png_reader.h"
#include "screen/testing/sharp_bilinear_reference.h"
#include "tests/support/run_process.h"
#include "tests/support/windowed_program.h"
#include "tests/support/x_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::WindowedProgram;

// The 128 colours the pattern's entries take turns at, as the window shows
// them: 8-bit components of the generator's rows.
std::vector<std::uint32_t> table_colours() {
    orbelune::RotatingPalette generator;
    std::vector<std::uint32_t> rows;
    for (int q = 0; q < 128; ++q) {
        std::uint32_t colour = 0;
        for (int k = 0; k < 3; ++k) {
            const auto component = static_cast<std::uint8_t>(generator.palette_component(static_cast<std::int16_t>(3 * q + k)));
            colour = colour << 8 | screen::eight_bit_component(component);
        }
        rows.push_back(colour);
    }
    return rows;
}

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)) > 2) return false;
    }
    return true;
}

std::string hex(std::uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour);
    return text;
}

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
        display = std::make_unique<e2e::XDisplay>();
        ASSERT_TRUE(display->ok()) << "Xvfb did not start";
        char pattern[] = "/tmp/window_run.XXXXXX";
        directory = mkdtemp(pattern);
        program = std::make_unique<WindowedProgram>("orbelune", display->name(), directory);
        ASSERT_TRUE(program->started());
        const std::optional<unsigned long> found = display->wait_for_window("orbelune", 20);
        ASSERT_TRUE(found) << program->err();
        window = *found;
        display->resize(window, 960, 720);
        display->focus(window);
    }
    void TearDown() override {
        program.reset();
        display.reset();
        if (!directory.empty()) std::filesystem::remove_all(directory);
    }

    // Waits until the window, at the given size, is black at one point and
    // shows the pattern in the rotating palette's colours with its picture
    // at `left` (a frame drawn at that size, after the pattern's first
    // palette load: before it, the pattern is in the mode's default colours
    // for as long as the program takes to get there), then returns its
    // picture, or the last one taken after 10 s.
    e2e::WindowImage pattern_once_shown(int width, int height, std::pair<int, int> black, int left) {
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        e2e::WindowImage image;
        do {
            image = display->capture(window);
            if (image.width == width && image.height == height && image.at(black.first, black.second) == 0 &&
                unexplained_rows(image, left).empty()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < give_up);
        return image;
    }

    // The picture's pixel (x, y) of the 320 x 200 mode in a 960 x 720 area
    // at (left, 0): three window pixels across, 3.6 down, taken from the
    // middle of the row's band, which the linear filter leaves unblended.
    static std::uint32_t shown(const e2e::WindowImage& image, int left, int x, int y) {
        return image.at(left + 3 * x + 1, static_cast<int>(3.6 * y + 1.8));
    }

    // Along a row of the pattern, entry e = ((x XOR y) AND 127) + 1 shows
    // table row (r + e - 1) AND 127 for the rotation r of the moment, or row
    // (r + e) AND 127 where the palette pass in flight has rewritten it
    // already. One r must explain every sampled pixel of the row; a picture
    // scaled or placed wrongly shows the entries of other pixels and fails.
    // Returns what is wrong with each row that no r explains.
    static std::vector<std::string> unexplained_rows(const e2e::WindowImage& image, int left) {
        static const std::vector<std::uint32_t> table = table_colours();
        std::vector<std::string> wrong;
        for (const int y : {0, 1, 37, 100, 155, 191}) {
            std::vector<std::pair<int, std::uint32_t>> samples;
            for (int x = 0; x < 320; x += 3) samples.emplace_back(((x ^ y) & 127) + 1, shown(image, left, x, y));
            bool explained = false;
            for (int r = 0; r < 128 && !explained; ++r) {
                explained = true;
                for (const auto& [entry, colour] : samples) {
                    explained = explained && (near(colour, table[static_cast<std::size_t>((r + entry - 1) & 127)]) ||
                                              near(colour, table[static_cast<std::size_t>((r + entry) & 127)]));
                }
            }
            if (!explained) {
                wrong.push_back("row " + std::to_string(y) + " starts with " + hex(samples[0].second) + " " +
                                hex(samples[1].second) + " " + hex(samples[2].second));
            }
        }
        return wrong;
    }

    void expect_pattern(const e2e::WindowImage& image, int left) {
        for (const std::string& wrong : unexplained_rows(image, left)) ADD_FAILURE() << wrong;
        std::set<std::uint32_t> seen;
        for (const int y : {0, 1, 37, 100, 155, 191}) {
            for (int x = 0; x < 320; x += 3) seen.insert(shown(image, left, x, y));
        }
        EXPECT_GT(seen.size(), 16U) << "the pattern shows too few colours";
        // Rows 192 to 199 are entry 0: black from window row 692 down.
        for (int x = 0; x < 320; x += 40) EXPECT_EQ(image.at(left + 3 * x + 1, 700), 0U) << x;
    }

    std::unique_ptr<e2e::XDisplay> display;
    std::string directory;
    std::unique_ptr<WindowedProgram> program;
    unsigned long window = 0;
};

TEST_F(WindowRun, ShowsThePatternInThePaletteColoursScaledTo4To3) {
    const e2e::WindowImage image = pattern_once_shown(960, 720, {480, 710}, 0);
    ASSERT_EQ(image.width, 960);
    ASSERT_EQ(image.height, 720);
    expect_pattern(image, 0);
    ASSERT_TRUE(display->press_keys("a"));
    EXPECT_EQ(program->wait(10), 0);
    EXPECT_EQ(program->out(), "");
}

TEST_F(WindowRun, AWiderWindowKeepsThePictureAt4To3BetweenBlackBars) {
    display->resize(window, 1280, 720);
    const e2e::WindowImage image = pattern_once_shown(1280, 720, {80, 300}, 160);
    ASSERT_EQ(image.width, 1280);
    for (const int y : {0, 300, 719}) {
        EXPECT_EQ(image.at(0, y), 0U);
        EXPECT_EQ(image.at(159, y), 0U);
        EXPECT_EQ(image.at(1120, y), 0U);
        EXPECT_EQ(image.at(1279, y), 0U);
    }
    expect_pattern(image, 160);
}

TEST_F(WindowRun, KeysWithoutAReportedKeyStrokeDoNotEndTheRunAndAKeyDoes) {
    for (const char* keys : {"shift", "ctrl+Up", "ctrl+Pause", "Caps_Lock", "Caps_Lock", "alt+Return", "alt+Return"}) {
        ASSERT_TRUE(display->press_keys(keys)) << keys;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(program->running()) << "ended after keys the programs ignore";
    const auto pressed = Clock::now();
    ASSERT_TRUE(display->press_keys("space"));
    EXPECT_EQ(program->wait(10), 0);
    const double ended_ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    // A figure, not a pass mark: the machine running the tests is shared.
    RecordProperty("key_to_exit_ms", std::to_string(ended_ms));
    std::printf("a key press ended the run after %.1f ms\n", ended_ms);
    EXPECT_EQ(program->out(), "");
}

// A key the PC keyboard has no scan code for (xdotool types the yen sign
// on a key it binds for the purpose, as on a Japanese layout) still types
// its character. xdotool takes that binding back soon after the press; a
// busy program may look the key up only after that and find nothing, so
// the press is repeated until one is seen.
TEST_F(WindowRun, AKeyThePcKeyboardLacksStillEndsTheRun) {
    std::optional<int> status;
    for (int attempt = 0; attempt < 5 && !status; ++attempt) {
        ASSERT_TRUE(display->press_keys("yen"));
        status = program->wait(2);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program->out(), "");
}

TEST_F(WindowRun, ClosingTheWindowEndsTheRunWithStatusZero) {
    display->request_close(window);
    EXPECT_EQ(program->wait(10), 0);
    EXPECT_EQ(program->out(), "");
}

TEST_F(WindowRun, HostSignalsCloseTheWindowAndEndWithTheirStatus) {
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10), 128 + SIGTERM);
    EXPECT_EQ(program->out(), "");
    program = std::make_unique<WindowedProgram>("orbelune", display->name(), directory);
    const std::optional<unsigned long> second = display->wait_for_window("orbelune", 20);
    ASSERT_TRUE(second);
    program->signal(SIGINT);
    EXPECT_EQ(program->wait(10), 128 + SIGINT);
    EXPECT_FALSE(display->window_exists(*second));
}

// A desktop's menu starts a program with /dev/null as its standard input:
// the window's keys end the run, not the empty input.
TEST(WindowRunFromAMenu, WithNothingToReadTheWindowsKeysEndTheRun) {
    if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
    e2e::XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    char pattern[] = "/tmp/window_menu.XXXXXX";
    const std::string directory = mkdtemp(pattern);
    {
        WindowedProgram program("orbelune", display.name(), directory, {}, WindowedProgram::Input::null_device);
        ASSERT_TRUE(program.started());
        const std::optional<unsigned long> window = display.wait_for_window("orbelune", 20);
        ASSERT_TRUE(window) << program.err();
        display.focus(*window);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(program.running()) << "the empty input ended the run";
        ASSERT_TRUE(display.press_keys("a"));
        EXPECT_EQ(program.wait(10), 0);
        EXPECT_EQ(program.out(), "");
    }
    std::filesystem::remove_all(directory);
}

// On the virtual clock no refresh comes while the program waits for its
// input; closing the window still ends the run.
TEST(WindowRunOnTheVirtualClock, ClosingTheWindowWhileTheProgramWaitsEndsTheRun) {
    if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
    e2e::XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    char pattern[] = "/tmp/window_virtual.XXXXXX";
    const std::string directory = mkdtemp(pattern);
    {
        WindowedProgram program("quellmar", display.name(), directory, {{"SCREEN_CLOCK", "virtual"}},
                                WindowedProgram::Input::silent_pipe);
        const std::optional<unsigned long> window = display.wait_for_window("quellmar", 20);
        ASSERT_TRUE(window) << program.err();
        display.request_close(*window);
        EXPECT_EQ(program.wait(10), 0);
        EXPECT_EQ(program.out(), "");
    }
    std::filesystem::remove_all(directory);
}

// Where no display answers, SDL itself would go on with a window nobody
// sees: a requested window is a start-up failure, an unset output falls
// back, and only a driver the user names runs without a display.
TEST(WindowOutput, WithoutADisplayARequestedWindowIsAStartupFailureAndAnUnsetOutputFallsBack) {
    const struct {
        const char* what;
        std::map<std::string, std::string> environment;
        int status;
        std::string out, err;
    } cases[] = {
        {"requested, no DISPLAY", {{"SCREEN_OUTPUT", "window"}}, 1, "\r\nError during run-time initialization\r\n",
         "cannot open a window"},
        {"requested, DISPLAY of no server",
         {{"SCREEN_OUTPUT", "window"}, {"DISPLAY", ":65000"}},
         1,
         "\r\nError during run-time initialization\r\n",
         "the display :65000 does not answer"},
        {"unset, DISPLAY of no server", {{"DISPLAY", ":65000"}}, 0, "", "does not answer; trying the next output"},
        {"requested, offscreen driver named",
         {{"SCREEN_OUTPUT", "window"}, {"SDL_VIDEODRIVER", "offscreen"}, {"SCREEN_FRAMES", "3"}},
         0,
         "",
         ""},
    };
    for (const auto& c : cases) {
        e2e::ProcessOptions options;
        options.environment = c.environment;
        const e2e::ProcessResult result = e2e::run_process(e2e::program_path("orbelune"), options);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.what << ": " << result.err;
    }
}

// A display that answers but where the window cannot be made (here: SDL
// told to make it with a visual the server lacks) is found as the output
// opens, before the program runs: a requested window is a start-up failure,
// an unset output falls back, with the reason on standard error.
TEST(WindowOutput, AWindowThatCannotBeMadeFailsOrFallsBackAsAMissingDisplayDoes) {
    if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
    const e2e::XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    const struct {
        const char* what;
        const char* output;
        int status;
        std::string out, err;
    } cases[] = {
        {"requested", "window", 1, "\r\nError during run-time initialization\r\n", "cannot open a window"},
        {"unset", "", 0, "", "cannot open a window: the window could not be made; trying the next output"},
    };
    for (const auto& c : cases) {
        e2e::ProcessOptions options;
        options.environment = {{"DISPLAY", display.name()}, {"SDL_VIDEO_X11_WINDOW_VISUALID", "0x7ffffff"},
                               {"SCREEN_OUTPUT", c.output}, {"SCREEN_FRAMES", "3"}};
        const e2e::ProcessResult result = e2e::run_process(e2e::program_path("quellmar"), options);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.what << ": " << result.err;
    }
}

// Without a graphics processor the window scales on the processor: its
// picture is the sharp-bilinear scaling of the program's own screenshot,
// black bars around, exact wherever one picture pixel is shown alone.
TEST(WindowPicture, IsTheSharpBilinearScalingOfTheProgramsScreenshot) {
    if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
    const struct {
        const char* program;
        int width, height;
        int area_x, area_width;
        const char* clock = "real";
    } cases[] = {
        {"quellmar", 1280, 960, 0, 1280},  // 4 across, 4.8 down: blended rows
        {"dravento", 1280, 960, 0, 1280},  // 2 and 2: nothing blended
        {"quellmar", 1000, 700, 33, 933},  // bars, blended columns and rows
        // No refresh comes while the program waits for its input: the
        // resized window is drawn all the same.
        {"dravento", 1000, 700, 33, 933, "virtual"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     " on the " + c.clock + " clock");
        e2e::XDisplay display;
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        char pattern[] = "/tmp/window_picture.XXXXXX";
        const std::string directory = mkdtemp(pattern);
        const std::string shot = directory + "/shot.png";
        WindowedProgram program(c.program, display.name(), directory, {{"SCREEN_SHOT", shot}, {"SCREEN_CLOCK", c.clock}},
                                WindowedProgram::Input::silent_pipe);
        const std::optional<unsigned long> window = display.wait_for_window(c.program, 20);
        ASSERT_TRUE(window) << program.err();
        display.resize(*window, c.width, c.height);
        // The picture stays as the first frame left it: wait until the
        // window shows it at the new size, the same twice running (and not
        // the black of a window that a busy program has yet to draw into).
        e2e::WindowImage image, previous;
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            image = display.capture(*window);
            const bool drawn = std::any_of(image.pixels.begin(), image.pixels.end(),
                                           [](std::uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; });
            if (image.width == c.width && image.height == c.height && drawn && image.pixels == previous.pixels) break;
            previous = image;
        }
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        program.close_input();
        ASSERT_EQ(program.wait(10), 0) << program.err();

        const screen::testing::IndexedImage picture = screen::testing::read_indexed_png(shot);
        ASSERT_TRUE(picture.ok);
        std::vector<std::uint32_t> source;
        for (const std::uint8_t index : picture.indices) {
            const png_color colour = picture.palette[index];
            source.push_back(static_cast<std::uint32_t>(colour.red) << 16 |
                             static_cast<std::uint32_t>(colour.green) << 8 | colour.blue);
        }
        const screen::testing::ReferenceScaling expected = screen::testing::reference_sharp_bilinear(
            source, static_cast<int>(picture.width), static_cast<int>(picture.height), c.area_width, c.height);
        int mismatches = 0;
        for (int y = 0; y < c.height && mismatches < 5; ++y) {
            for (int x = 0; x < c.width && mismatches < 5; ++x) {
                const std::uint32_t got = image.at(x, y);
                const int ax = x - c.area_x;
                const bool in_area = ax >= 0 && ax < c.area_width;
                const std::uint32_t want = in_area ? expected.at(ax, y) : 0;
                const int tolerance = in_area ? expected.blends_at(ax, y) : 0;
                for (int shift : {0, 8, 16}) {
                    if (std::abs(static_cast<int>(got >> shift & 255) - static_cast<int>(want >> shift & 255)) >
                        tolerance) {
                        ADD_FAILURE() << hex(got) << " for " << hex(want) << " at " << x << ", " << y;
                        ++mismatches;
                        break;
                    }
                }
            }
        }
        std::filesystem::remove_all(directory);
    }
}

}  // namespace
