/*
 * Drives a Screen through mode switches, pixel and port writes, status port reads and key polls,
 * then compares what it reads back with fixed expectations. Time comes from a FakeClock that the
 * tests move by hand, so retrace and pacing are judged to the nanosecond. A new Screen is in text
 * mode, which is why the drawing and retrace tests call set_mode before anything else. The fixture
 * serves the tests for which one set of console settings will do; the wait loop, pacing and key
 * poll tests build their own clock and screen.
 */
#include "vga_demos/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "vga_demos/draw_circle.h"
#include "vga_demos/program_end.h"
#include "screen/testing/fake_clock.h"
#include "screen/platform/test_pipe.h"

namespace screen {
namespace {

using testing::FakeClock;

// Googletest builds a new fixture for each test, so no picture, palette or clock time carries over
// from one test to the next.
class ScreenTest : public ::testing::Test {
protected:
    FakeClock clock;
    // The last three values are the descriptor read as standard input, the number of polls after
    // which the run ends (0 sets no limit), and whether polls are paced to the retrace. The
    // descriptor is -1 here because these tests never read standard input.
    ConsoleSettings console{true, true, -1, 0, false};
    // Must stay declared after clock and console: members are initialized in declaration order,
    // and the screen is constructed from both.
    Screen screen{clock, console};

    // Scans the whole area of the current mode, so a count of 0 equal to width times height proves
    // a blank picture. The result depends on the mode at the time of the call.
    int count_pixels(std::uint8_t value) {
        const ModeGeometry g = geometry_of(screen.mode());
        int count = 0;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) count += screen.pixel(x, y) == value;
        }
        return count;
    }
};

// The clip rectangle has inclusive corners, hence 319 and 199 for a 320 by 200 picture, and the
// current point starts at half the width and half the height.
TEST_F(ScreenTest, Mode13SwitchClearsLoadsPaletteAndResetsClipAndPoint) {
    screen.set_mode(ScreenMode::Mode13);
    EXPECT_EQ(count_pixels(0), 320 * 200);
    EXPECT_EQ(screen.clip_rect(), (ClipRect{0, 0, 319, 199}));
    EXPECT_EQ(screen.current_point(), (Point{160, 100}));
    EXPECT_EQ(screen.default_foreground(), 15);
    struct Case {
        int entry;
        Rgb rgb;
    };
    const Case cases[] = {{0, {0, 0, 0}},    {15, {63, 63, 63}}, {31, {63, 63, 63}}, {32, {0, 0, 63}},
                          {40, {63, 0, 0}},  {248, {0, 0, 0}},   {6, {42, 21, 0}},   {20, {14, 14, 14}},
                          {44, {63, 63, 0}}, {56, {31, 31, 63}}, {104, {0, 0, 28}},  {247, {11, 12, 16}}};
    for (const Case& c : cases) EXPECT_EQ(screen.palette_entry(c.entry), c.rgb) << "entry " << c.entry;
    // The literal cases above pin down the table itself; this loop then shows that all 256 entries
    // are loaded from it.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(screen.palette_entry(i), default_palette[i]);
}

TEST_F(ScreenTest, Mode11SwitchLoadsOnlySixteenEntries) {
    screen.set_mode(ScreenMode::Mode13);
    // Marks entry 200 with a colour of its own: one index write, then three data writes for red,
    // green and blue. The mark must survive the switch to Mode11, while entry 15 gets its default.
    screen.port_out(dac_write_index_port, 200);
    for (int i = 0; i < 3; ++i) screen.port_out(dac_data_port, 9);
    screen.set_mode(ScreenMode::Mode11);
    EXPECT_EQ(screen.clip_rect(), (ClipRect{0, 0, 639, 479}));
    EXPECT_EQ(screen.current_point(), (Point{320, 240}));
    EXPECT_EQ(screen.default_foreground(), 1);
    EXPECT_EQ(screen.palette_entry(15), (Rgb{63, 63, 63}));
    EXPECT_EQ(screen.palette_entry(200), (Rgb{9, 9, 9}));
}

TEST_F(ScreenTest, SecondSwitchToTheSameModeKeepsPictureAndPalette) {
    screen.set_mode(ScreenMode::Mode13);
    screen.set_pixel(5, 5, 77);
    screen.port_out(dac_write_index_port, 3);
    for (int i = 0; i < 3; ++i) screen.port_out(dac_data_port, 1);
    screen.set_mode(ScreenMode::Mode13);
    EXPECT_EQ(screen.pixel(5, 5), 77);
    EXPECT_EQ(screen.palette_entry(3), (Rgb{1, 1, 1}));
    // The point is the one set_pixel left, not the centre (160, 100), so a repeated switch does
    // not reset it either.
    EXPECT_EQ(screen.current_point(), (Point{5, 5}));
}

TEST_F(ScreenTest, SwitchToTheOtherGraphicsModeClearsThePicture) {
    screen.set_mode(ScreenMode::Mode13);
    screen.set_pixel(5, 5, 77);
    screen.set_mode(ScreenMode::Mode11);
    EXPECT_EQ(count_pixels(0), 640 * 480);
}

TEST_F(ScreenTest, PointsOutsideTheCurrentModeReadZero) {
    screen.set_mode(ScreenMode::Mode13);
    screen.set_pixel(319, 199, 9);
    EXPECT_EQ(screen.pixel(319, 199), 9);
    // (639, 479) would be valid in Mode11. The bounds follow the current mode, not the largest
    // picture.
    EXPECT_EQ(screen.pixel(639, 479), 0);
    EXPECT_EQ(screen.pixel(-1, 0), 0);
}

TEST_F(ScreenTest, Mode13ColoursAreTheLowEightBits) {
    screen.set_mode(ScreenMode::Mode13);
    // The colour is a signed 16-bit value cut to its low byte: 300 - 256 = 44, -1 has all bits set
    // and gives 255, and -32768 has only its top bit set and gives 0.
    const std::pair<std::int16_t, std::uint8_t> cases[] = {{256, 0}, {-1, 255}, {300, 44}, {47, 47}, {-32768, 0}};
    for (const auto& [colour, drawn] : cases) {
        screen.set_pixel(10, 10, colour);
        EXPECT_EQ(screen.pixel(10, 10), drawn) << "colour " << colour;
    }
}

TEST_F(ScreenTest, Mode11SetsOneBitLeftmostInTheTopBit) {
    screen.set_mode(ScreenMode::Mode11);
    // A pixel is lit when the low byte of the colour is not zero. 2 lights it although its lowest
    // bit is clear, and 256 does not although the whole value is not zero.
    const std::pair<std::int16_t, std::uint8_t> cases[] = {{2, 1}, {256, 0}, {-1, 1}, {1, 1}, {0, 0}};
    for (const auto& [colour, drawn] : cases) {
        screen.set_pixel(9, 0, colour);
        EXPECT_EQ(screen.pixel(9, 0), drawn) << "colour " << colour;
    }
    // Pixel 9 is bit 6 of byte 1; its neighbours in the byte stay as they are.
    for (int x = 8; x < 16; ++x) screen.set_pixel(static_cast<std::int16_t>(x), 0, x == 9 ? 0 : 1);
    // Lights the one dark pixel among lit neighbours, and the next write darkens it again. Both
    // directions are needed, since a write that replaced the whole byte would spoil the neighbours
    // in at least one of them.
    screen.set_pixel(9, 0, 1);
    for (int x = 8; x < 16; ++x) EXPECT_EQ(screen.pixel(x, 0), 1) << x;
    screen.set_pixel(9, 0, 0);
    for (int x = 8; x < 16; ++x) EXPECT_EQ(screen.pixel(x, 0), x == 9 ? 0 : 1) << x;
    EXPECT_EQ(screen.pixel(7, 0), 0);
    EXPECT_EQ(screen.pixel(16, 0), 0);
}

TEST_F(ScreenTest, ShownEntriesAreThePicturesEntriesInOnePass) {
    screen.set_mode(ScreenMode::Mode11);
    screen.set_pixel(9, 0, 1);
    screen.set_pixel(639, 479, 1);
    // Filled with 99, a value the picture does not contain, so that an entry left unwritten would
    // make the count of zeros below come out short.
    std::vector<std::uint8_t> entries(640 * 480, 99);
    screen.shown_entries(ScreenMode::Mode11, entries.data());
    // A lit Mode11 pixel is handed out as palette entry 15, although pixel() reads it as 1.
    EXPECT_EQ(entries[9], 15);
    EXPECT_EQ(entries[639 + 479 * 640], 15);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), 0), 640 * 480 - 2);

    screen.set_mode(ScreenMode::Mode13);
    screen.set_pixel(319, 199, 200);
    std::vector<std::uint8_t> picture(320 * 200, 99);
    screen.shown_entries(ScreenMode::Mode13, picture.data());
    EXPECT_EQ(picture[319 + 199 * 320], 200);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), 0), 320 * 200 - 1);
    // A presenter that still follows the mode before the switch reads a
    // blank picture of that mode's size, never past the storage.
    screen.shown_entries(ScreenMode::Mode11, entries.data());
    // The buffer still held two entries of 15 from the first pass, so a full count of zeros shows
    // that every entry was written again.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), 0), 640 * 480);
}

TEST_F(ScreenTest, PointsOutsideTheClipRectDrawNothingButMoveTheCurrentPoint) {
    screen.set_mode(ScreenMode::Mode13);
    // One step beyond each edge, then the extremes of the 16-bit range. The current point takes
    // these coordinates unclamped.
    const Point outside[] = {{-1, 0}, {320, 0}, {0, 200}, {0, -1}, {-32768, 32767}};
    for (const Point p : outside) {
        screen.set_pixel(p.x, p.y, 9);
        EXPECT_EQ(screen.current_point(), p);
    }
    EXPECT_EQ(count_pixels(0), 320 * 200);
    screen.set_pixel(319, 199, 9);
    EXPECT_EQ(screen.pixel(319, 199), 9);
}

// No set_mode call comes first, so the screen is still in text mode. The try block is there to
// check the error number as well as the type of the exception.
TEST_F(ScreenTest, SetPixelInTextModeIsAnIllegalFunctionCall) {
    try {
        screen.set_pixel(0, 0, 1);
        FAIL() << "no error stop";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.error_number, 5);
    }
}

TEST_F(ScreenTest, DacTriplesFillConsecutiveEntriesAndWrapAfter255) {
    screen.set_mode(ScreenMode::Mode13);
    screen.port_out(dac_write_index_port, 255);
    // The first triple fills entry 255 and the index then wraps to 0, so 4, 5, 6 land there. Entry
    // 1 must keep its default.
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) screen.port_out(dac_data_port, v);
    EXPECT_EQ(screen.palette_entry(255), (Rgb{1, 2, 3}));
    EXPECT_EQ(screen.palette_entry(0), (Rgb{4, 5, 6}));
    EXPECT_EQ(screen.palette_entry(1), default_palette[1]);
}

TEST_F(ScreenTest, DacDataKeepsSixBits) {
    screen.set_mode(ScreenMode::Mode13);
    screen.port_out(dac_write_index_port, 7);
    // Only the low six bits count: 64 is bit 6 alone and becomes 0, 255 becomes 63, and 63 stays.
    // Values are masked, not clamped, or 64 would give 63.
    for (std::uint8_t v : {64, 255, 63}) screen.port_out(dac_data_port, v);
    EXPECT_EQ(screen.palette_entry(7), (Rgb{0, 63, 63}));
}

TEST_F(ScreenTest, IndexWriteDropsAnUnfinishedTriple) {
    screen.set_mode(ScreenMode::Mode13);
    screen.port_out(dac_write_index_port, 7);
    screen.port_out(dac_data_port, 10);
    screen.port_out(dac_data_port, 11);
    screen.port_out(dac_write_index_port, 7);
    // Two components alone leave the entry as it was; it changes only when the third arrives.
    // After the new index write, 20 is taken as red again rather than as the missing blue.
    EXPECT_EQ(screen.palette_entry(7), default_palette[7]);
    for (std::uint8_t v : {20, 21, 22}) screen.port_out(dac_data_port, v);
    EXPECT_EQ(screen.palette_entry(7), (Rgb{20, 21, 22}));
    EXPECT_EQ(screen.palette_entry(8), default_palette[8]);
}

TEST_F(ScreenTest, PaletteWritesRecolourWithoutTouchingPixels) {
    screen.set_mode(ScreenMode::Mode13);
    screen.set_pixel(1, 1, 40);
    screen.port_out(dac_write_index_port, 40);
    for (std::uint8_t v : {1, 2, 3}) screen.port_out(dac_data_port, v);
    EXPECT_EQ(screen.pixel(1, 1), 40);
    // Pixels store entry numbers, so the colour on show changes through the palette while the
    // stored 40 stays the same.
    EXPECT_EQ(screen.palette_entry(screen.pixel(1, 1)), (Rgb{1, 2, 3}));
}

TEST(EightBitComponent, IsTheRoundedScaleOfSixBits) {
    for (int c = 0; c < 64; ++c) {
        // Covers all 64 inputs. For example 31 * 255 / 63 is about 125.5 but just below the half,
        // so it gives 125, and 32 gives 129.5 and a little more, so 130.
        EXPECT_EQ(eight_bit_component(static_cast<std::uint8_t>(c)), static_cast<int>(std::lround(c * 255.0 / 63)));
    }
}

// What moves the change count, each step from the state the one before
// left, and what leaves it alone.
TEST_F(ScreenTest, ThePictureChangeCountGrowsWithPixelsPaletteAndModeOnly) {
    struct Step {
        const char* what;
        void (*act)(Screen&);
        bool changes;
    };
    // The order matters: "same mode again" needs the switch before it, and the blue component
    // completes the triple begun two writes earlier. A new step has to fit the state left by the
    // one above it.
    const Step steps[] = {
        {"switch to Mode13", [](Screen& s) { s.set_mode(ScreenMode::Mode13); }, true},
        {"nothing", [](Screen&) {}, false},
        {"same mode again", [](Screen& s) { s.set_mode(ScreenMode::Mode13); }, false},
        {"pixel", [](Screen& s) { s.set_pixel(3, 4, 9); }, true},
        {"clipped pixel", [](Screen& s) { s.set_pixel(320, 4, 9); }, false},
        {"DAC index and two components", [](Screen& s) {
             s.port_out(dac_write_index_port, 5);
             s.port_out(dac_data_port, 1);
             s.port_out(dac_data_port, 2);
         }, false},
        {"the triple's blue", [](Screen& s) { s.port_out(dac_data_port, 3); }, true},
        {"status port read", [](Screen& s) { s.port_in(input_status_port); }, false},
        {"switch to Mode11", [](Screen& s) { s.set_mode(ScreenMode::Mode11); }, true},
        {"Mode11 pixel", [](Screen& s) { s.set_pixel(9, 0, 1); }, true},
        {"circle", [](Screen& s) { draw_circle(s, std::int16_t{300}, std::int16_t{200}, 20.0F, std::int16_t{1}); }, true},
        {"back to text", [](Screen& s) { s.return_to_text_mode(); }, true},
    };
    std::uint64_t before = screen.picture_changes();
    for (const Step& step : steps) {
        step.act(screen);
        const std::uint64_t after = screen.picture_changes();
        // Compares for inequality only, so a step may move the count by more than one, as a circle
        // of many pixels can.
        EXPECT_EQ(after != before, step.changes) << step.what;
        before = after;
    }
}

TEST_F(ScreenTest, EveryReaderOfTheChangeCountSeesAChange) {
    screen.set_mode(ScreenMode::Mode13);
    const std::uint64_t first_reader = screen.picture_changes();
    const std::uint64_t second_reader = screen.picture_changes();
    screen.set_pixel(0, 0, 1);
    EXPECT_NE(screen.picture_changes(), first_reader);
    // Reading the count does not reset it. A flag cleared by its first reader would hide the
    // change from the second.
    EXPECT_NE(screen.picture_changes(), second_reader);
}

// A reader on another thread that finds the count unchanged has seen every
// pixel written before it: the last picture it reads is the final one.
TEST_F(ScreenTest, AReaderThatFindsNoChangeHasTheNewestPicture) {
    screen.set_mode(ScreenMode::Mode13);
    constexpr int writes = 20'000;
    std::array<std::uint8_t, 320> expected{};
    // Later writes to a column replace earlier ones, so the last one counts. Column 0 is last
    // written at i = 19840, whose low byte is 128.
    for (int i = 0; i < writes; ++i) expected[static_cast<std::size_t>(i % 320)] = static_cast<std::uint8_t>(i);
    std::atomic<bool> drawn{false};
    std::thread program([&] {
        for (int i = 0; i < writes; ++i) {
            screen.set_pixel(static_cast<std::int16_t>(i % 320), 7, static_cast<std::int16_t>(i));
        }
        drawn.store(true);
    });
    std::vector<std::uint8_t> entries(320 * 200);
    std::uint64_t shown = 0;
    bool final_seen = false;
    while (!final_seen) {
        // The flag must be read before the count. Read afterwards, it could report writes that
        // were made after the count was taken, and the loop would stop on an older picture.
        const bool finished = drawn.load();
        const std::uint64_t changes = screen.picture_changes();
        if (changes != shown) {
            // The count noted is the one read before the copy. A pixel written during the copy
            // then moves the count past it and forces another copy.
            shown = changes;
            screen.shown_entries(ScreenMode::Mode13, entries.data());
        } else {
            // An unchanged count ends the loop only if the writer had already finished; otherwise
            // more pixels may follow.
            final_seen = finished;
        }
    }
    program.join();
    for (int x = 0; x < 320; ++x) ASSERT_EQ(entries[static_cast<std::size_t>(7 * 320 + x)], expected[static_cast<std::size_t>(x)]) << x;
}

TEST_F(ScreenTest, OtherPortsReadZeroAndIgnoreWrites) {
    screen.set_mode(ScreenMode::Mode13);
    screen.port_out(0x3C7, 5);
    screen.port_out(0x3C9, 1);
    EXPECT_EQ(screen.port_in(0x3C9), 0);
    EXPECT_EQ(screen.port_in(0x60), 0);
}

// The retrace interval of frame f in Mode13 covers scan lines 449f + 447 and
// 449f + 448; a scan line lasts 1/31,469 s.
std::int64_t line_ns(std::int64_t line) { return (line * 1'000'000'000 + 31'468) / 31'469; }

TEST_F(ScreenTest, RetraceBitIsShownOnlyToTheFirstReadOfAnInterval) {
    screen.set_mode(ScreenMode::Mode13);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    clock.set_ns(line_ns(447));
    EXPECT_EQ(screen.port_in(input_status_port), 8);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    clock.set_ns(line_ns(449) - 1);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    clock.set_ns(line_ns(449 + 447) + 5);
    EXPECT_EQ(screen.port_in(input_status_port), 8);
}

TEST_F(ScreenTest, AFirstReadLateInAFramePassesInThatFramesInterval) {
    screen.set_mode(ScreenMode::Mode13);
    // Three intervals went by before this first read. None of them is reported, since no read was
    // waiting for them.
    clock.set_ns(line_ns(449 * 3 + 10));
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    clock.set_ns(line_ns(449 * 3 + 448));
    EXPECT_EQ(screen.port_in(input_status_port), 8);
}

TEST_F(ScreenTest, ModeSwitchRestartsTheTimeline) {
    clock.set_ns(5'000'000);
    screen.set_mode(ScreenMode::Mode11);
    clock.set_ns(5'000'000 + line_ns(523) - 1);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    clock.set_ns(5'000'000 + line_ns(523));
    EXPECT_EQ(screen.port_in(input_status_port), 8);
}

// A busy wait loop on a fake clock whose every reading takes 40 ns.
int passes_in(Screen& screen, FakeClock& clock, std::int64_t duration_ns) {
    int passes = 0;
    while (clock.peek_ns() < duration_ns) {
        if ((screen.port_in(input_status_port) & retrace_bit) != 0) ++passes;
    }
    return passes;
}

TEST(ScreenWaitLoop, PassesOncePerRefreshAndSleepsBetween) {
    FakeClock clock(40);
    Screen screen(clock, ConsoleSettings{});
    screen.set_mode(ScreenMode::Mode13);
    // A frame is 449 lines, about 14.268 ms, and the first retrace starts at 14.204 ms. The
    // seventieth starts at about 998.7 ms, just inside the second.
    EXPECT_EQ(passes_in(screen, clock, 1'000'000'000), 70);
    // Two reads per frame see the bit clear and go to sleep; the wait loop
    // sleeps once per refresh instead of spinning through the frame.
    EXPECT_LE(clock.sleeps(), 71);
    EXPECT_GE(clock.sleeps(), 69);

    FakeClock clock11(40);
    Screen screen11(clock11, ConsoleSettings{});
    screen11.set_mode(ScreenMode::Mode11);
    // Ten seconds are needed to tell the true rate, slightly under 60 per second, from an even 60,
    // which would give 600.
    EXPECT_EQ(passes_in(screen11, clock11, 10'000'000'000), 599);
}

TEST(ScreenWaitLoop, AnIntervalThatPassesWhileTheLoopIsHeldUpStillCounts) {
    FakeClock clock;
    Screen screen(clock, ConsoleSettings{});
    screen.set_mode(ScreenMode::Mode13);
    const RefreshTimeline timeline = screen.timeline();
    // Leaves the loop waiting 20 microseconds short of interval 0, with the bit read as clear.
    clock.set_ns(timeline.retrace_start_ns(0) - 20'000);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    // Preempted from before retrace interval 0 until after it.
    clock.set_ns(timeline.retrace_start_ns(1) - 1'000'000);
    EXPECT_EQ(screen.port_in(input_status_port), 8);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    // Held up past two intervals: the loop passes once, for the newest.
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    // An interval lasts two scan lines, about 64 microseconds, so this moment lies after the end
    // of interval 3 and the bit is shown late.
    clock.set_ns(timeline.retrace_start_ns(3) + 100'000);
    EXPECT_EQ(screen.port_in(input_status_port), 8);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    // No interval has begun since the last pass, so the ones skipped earlier are not paid out
    // afterwards.
    clock.set_ns(timeline.retrace_start_ns(4) - 200'000);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
}

TEST(ScreenWaitLoop, WorkAfterAPassThatOutlastsAFrameMissesItsInterval) {
    FakeClock clock;
    Screen screen(clock, ConsoleSettings{});
    screen.set_mode(ScreenMode::Mode13);
    const RefreshTimeline timeline = screen.timeline();
    clock.set_ns(timeline.retrace_start_ns(0) + 1'000);
    EXPECT_EQ(screen.port_in(input_status_port), 8);
    // The work after the pass runs through interval 1; the next wait
    // passes in interval 2, the first in which it reads the port.
    clock.set_ns(timeline.retrace_start_ns(2) - 5'000'000);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    clock.set_ns(timeline.retrace_start_ns(2) + 1'000);
    EXPECT_EQ(screen.port_in(input_status_port), 8);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
}

TEST(ScreenWaitLoop, AWaitPreemptedAfterItsFirstReadStillPassesOnce) {
    FakeClock clock;
    Screen screen(clock, ConsoleSettings{});
    screen.set_mode(ScreenMode::Mode13);
    const RefreshTimeline timeline = screen.timeline();
    clock.set_ns(timeline.retrace_start_ns(1) - 1'000'000);
    // A single clear read is enough to start a wait: interval 1 then passes unseen and the next
    // read still reports it.
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    clock.set_ns(timeline.retrace_start_ns(2) - 1'000'000);
    EXPECT_EQ(screen.port_in(input_status_port), 8);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
}

TEST(ScreenWaitLoop, AReadAfterWorkIsNotSlept) {
    FakeClock clock;
    Screen screen(clock, ConsoleSettings{});
    screen.set_mode(ScreenMode::Mode13);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    // A millisecond between two reads marks work, not a spinning loop. Only the third read, which
    // follows at once, is put to sleep, and it still returns 0.
    clock.advance_ns(1'000'000);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    EXPECT_EQ(clock.sleeps(), 0);
    EXPECT_EQ(screen.port_in(input_status_port), 0);
    EXPECT_EQ(clock.sleeps(), 1);
}

TEST(ScreenPacing, PacedPollsWaitForTheNextRetraceWithoutCatchingUp) {
    FakeClock clock;
    ConsoleSettings console{true, true, -1, 0, true};
    Screen screen(clock, console);
    screen.set_mode(ScreenMode::Mode13);
    const RefreshTimeline timeline = screen.timeline();
    EXPECT_EQ(screen.poll_key(), "");
    EXPECT_EQ(clock.peek_ns(), timeline.retrace_start_ns(0));
    EXPECT_EQ(screen.poll_key(), "");
    EXPECT_EQ(clock.peek_ns(), timeline.retrace_start_ns(1));
    // A frame that outlasts three refreshes goes on at once, and the next
    // one waits for a single refresh again.
    clock.advance_ns(3 * 14'300'000);
    const std::int64_t late = clock.peek_ns();
    EXPECT_EQ(screen.poll_key(), "");
    EXPECT_EQ(clock.peek_ns(), late);
    EXPECT_EQ(screen.poll_key(), "");
    EXPECT_EQ(clock.peek_ns(), timeline.retrace_start_ns(timeline.last_retrace_begun(late) + 1));
}

// The clock hears of every frame no wait paces, and only of those.
TEST(ScreenPacing, OnlyUnpacedPollsReportAnUnpacedFrame) {
    for (const bool paced : {false, true}) {
        FakeClock clock;
        Screen screen(clock, ConsoleSettings{true, true, -1, 0, paced});
        screen.set_mode(ScreenMode::Mode13);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(screen.poll_key(), "");
        EXPECT_EQ(clock.unpaced_frames(), paced ? 0 : 3) << (paced ? "paced" : "unpaced");
        EXPECT_EQ(clock.sleeps(), paced ? 3 : 0) << (paced ? "paced" : "unpaced");
    }
}

TEST(ScreenKeyPoll, FrameLimitEndsTheNthPollAndLeavesStandardInputAlone) {
    FakeClock clock;
    testing::TestPipe input;
    ASSERT_TRUE(input.ok());
    ConsoleSettings console{false, false, input.read_fd(), 3, false};
    Screen screen(clock, console);
    // The pipe is empty and its write end stays open, so a poll that read it would block here
    // instead of returning an empty string.
    EXPECT_EQ(screen.poll_key(), "");
    EXPECT_EQ(screen.poll_key(), "");
    // The third poll reaches the limit of 3 and returns some text; the test leaves open which.
    EXPECT_FALSE(screen.poll_key().empty());
}

TEST(ScreenKeyPoll, StandardInputIsReadByteByByteAndItsEndEndsTheProgram) {
    FakeClock clock;
    testing::TestPipe input;
    ASSERT_TRUE(input.ok());
    // The length is given explicitly because a string_view made from the bare literal would stop
    // at the zero byte.
    ASSERT_TRUE(input.write(std::string_view("a\0", 2)));
    input.close_write_end();
    ConsoleSettings console{false, false, input.read_fd(), 0, false};
    Screen screen(clock, console);
    // This key must not turn up in any poll below, since these settings take input from the pipe.
    screen.keyboard().push({'k', 0x25});
    EXPECT_EQ(screen.poll_key(), "a");
    // A zero byte arrives as a string of length one, which keeps it distinct from the empty string
    // that means no key.
    EXPECT_EQ(screen.poll_key(), std::string(1, '\0'));
    EXPECT_THROW(screen.poll_key(), ProgramEnd);
}

TEST(ScreenKeyPoll, StandardInputThatCannotBeReadEndsTheRunAsAFailure) {
    FakeClock clock;
    const int unreadable = testing::open_unreadable();
    ASSERT_GE(unreadable, 0);
    Screen screen(clock, ConsoleSettings{false, false, unreadable, 0, false});
    try {
        screen.poll_key();
        // ADD_FAILURE lets the test run on, so the descriptor is still closed below; FAIL would
        // return from the test here.
        ADD_FAILURE() << "the poll returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_status, 1);
    }
    testing::close_unreadable(unreadable);
}

TEST(ScreenKeyPoll, CloseRequestEndsAPollThatWaitsForStandardInput) {
    FakeClock clock;
    testing::TestPipe input;
    ASSERT_TRUE(input.ok());
    ConsoleSettings console{false, false, input.read_fd(), 0, false};
    Screen screen(clock, console);
    std::thread closer([&] {
        // The delay gives the poll time to block first. A request that comes before the poll ends
        // it too, so a slow start does not break the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        screen.request_close();
    });
    EXPECT_THROW(screen.poll_key(), ProgramEnd);
    // The thread uses screen by reference, so it has to be joined before the screen is destroyed.
    closer.join();
}

TEST(ScreenKeyPoll, ConsoleReadsTheKeyboardWithoutBlocking) {
    FakeClock clock;
    Screen screen(clock, ConsoleSettings{true, true, -1, 0, false});
    EXPECT_EQ(screen.poll_key(), "");
    // The break key yields no text: the next poll passes over it and returns the "a" queued behind
    // it.
    screen.keyboard().push(ctrl_break);
    screen.keyboard().push({'a', 0x1E});
    EXPECT_EQ(screen.poll_key(), "a");
    EXPECT_EQ(screen.poll_key(), "");
    screen.request_close();
    EXPECT_THROW(screen.poll_key(), ProgramEnd);
}

}  // namespace
}  // namespace screen
