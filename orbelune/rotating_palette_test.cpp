/*
 * Checks the palette generator against literal rows and a closed formula, then checks the picture
 * and the palette passes on a screen driven by a fake clock. The generated table is the common
 * reference: it is built by a fresh generator in row order, and the pass tests compare DAC entries
 * with it after applying the rotation. The last two tests cover how a pass waits for the retrace.
 */
#include "orbelune/rotating_palette.h"

#include <gtest/gtest.h>

#include <cmath>

#include "screen/testing/fake_clock.h"

namespace orbelune {
namespace {

using screen::Rgb;
using screen::ScreenMode;

// The table in closed form, each quotient rounded to nearest.
Rgb closed_form_row(int q) {
    auto nearest = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
    if (q < 32) {
        const auto green = nearest((63.0 - q) * (31 - q) / 31);
        return {static_cast<std::uint8_t>(63 - q), green, green};
    }
    if (q < 64) {
        // Green is shaded from red, which equals 63 - q, hence the squared factor. Blue shades
        // green again, but green is at most 2 here and a * b at most 240, so blue is at most 480 /
        // 1953 = 0.25 and rounds to 0.
        const double green = (63.0 - q) * (63 - q) * (q - 32) / (63 * 31);
        return {static_cast<std::uint8_t>(63 - q), nearest(green), 0};
    }
    const std::uint8_t blue = static_cast<std::uint8_t>(q - 64);
    // Red and green are one value, shaded from a = q - 64. Up to row 95 the factor a / 63 applies;
    // from row 96 on f = 1 removes it. Row 80 gives 16 * 16 * 15 / 1953 = 1.97, so 2.
    const std::uint8_t red =
        q < 96 ? nearest((q - 64.0) * (q - 64) * (95 - q) / (63 * 31)) : nearest((q - 64.0) * (q - 96) / 31);
    return {red, red, blue};
}

std::array<Rgb, 128> generated_table() {
    RotatingPalette palette;
    std::array<Rgb, 128> table{};
    for (int q = 0; q < 128; ++q) {
        const auto n = static_cast<std::int16_t>(3 * q);
        // Red comes first because it reloads the state that green, and then blue, is shaded from.
        // Separate statements fix that order.
        table[q].red = static_cast<std::uint8_t>(palette.palette_component(n));
        table[q].green = static_cast<std::uint8_t>(palette.palette_component(n + 1));
        table[q].blue = static_cast<std::uint8_t>(palette.palette_component(n + 2));
    }
    return table;
}

TEST(PaletteComponent, TellingRowsOfTheTable) {
    // The pairs 31/32, 63/64 and 95/96 sit on both sides of the points where the formula changes.
    const std::pair<int, Rgb> rows[] = {
        {0, {63, 63, 63}},  {8, {55, 41, 41}},  {16, {47, 23, 23}}, {24, {39, 9, 9}},    {31, {32, 0, 0}},
        {32, {31, 0, 0}},   {40, {23, 2, 0}},   {48, {15, 2, 0}},   {56, {7, 1, 0}},     {63, {0, 0, 0}},
        {64, {0, 0, 0}},    {72, {1, 1, 8}},    {80, {2, 2, 16}},   {88, {2, 2, 24}},    {95, {0, 0, 31}},
        {96, {0, 0, 32}},   {104, {10, 10, 40}}, {112, {25, 25, 48}}, {120, {43, 43, 56}}, {127, {63, 63, 63}},
    };
    const std::array<Rgb, 128> table = generated_table();
    for (const auto& [q, rgb] : rows) EXPECT_EQ(table[q], rgb) << "q " << q;
}

TEST(PaletteComponent, EveryRowMatchesTheClosedForm) {
    const std::array<Rgb, 128> table = generated_table();
    for (int q = 0; q < 128; ++q) EXPECT_EQ(table[q], closed_form_row(q)) << "q " << q;
}

TEST(PaletteComponent, GreenAndBlueOfTheRedRampFollowTheStateTheyFind) {
    RotatingPalette palette;
    // q = 40, green: with f = 0 the shade is a * b * s / (63 * 31), where
    // a = 23 and b = 8: state 63 gives 184 / 31 = 5.94 -> 6, not the table's 2.
    palette.set_component_state(63);
    EXPECT_EQ(palette.palette_component(121), 6);
    palette.set_component_state(0);
    EXPECT_EQ(palette.palette_component(121), 0);
    // Red ignores the state.
    palette.set_component_state(50);
    EXPECT_EQ(palette.palette_component(120), 23);
}

class OrbeluneScreen : public ::testing::Test {
protected:
    // Declared before screen, which is constructed from it: members are initialised in declaration
    // order.
    screen::testing::FakeClock clock{40};
    screen::Screen screen{clock, screen::ConsoleSettings{}};
};

TEST_F(OrbeluneScreen, PatternUsesColoursOneTo128AndLeavesTheBottomRowsAlone) {
    screen.set_mode(ScreenMode::Mode13);
    fill_pattern(screen);
    struct Case {
        int x, y, colour;
    };
    // The mask repeats the pattern every 128 columns, so x = 128 is back at colour 1. For (200,
    // 100) the XOR is 172, masked to 44, plus 1 gives 45.
    const Case cases[] = {{0, 0, 1}, {127, 0, 128}, {128, 0, 1}, {127, 127, 1}, {319, 191, 1}, {5, 3, 7}, {200, 100, 45}};
    for (const Case& c : cases) EXPECT_EQ(screen.pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int expected = y < 192 ? ((x ^ y) & 127) + 1 : 0;
            ASSERT_EQ(screen.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(OrbeluneScreen, EachPassRotatesEntriesOneTo128ByOneRowOnly) {
    screen.set_mode(ScreenMode::Mode13);
    const std::array<Rgb, 128> table = generated_table();
    RotatingPalette palette;
    // 130 passes go beyond a full turn: pass 128 has offset 0, where the second write loop is
    // empty, and passes 129 and 130 repeat offsets 1 and 2.
    for (int pass = 1; pass <= 130; ++pass) {
        palette.palette_pass(screen);
        const int offset = pass & 127;
        ASSERT_EQ(palette.rotation_offset(), offset);
        for (int entry = 1; entry <= 128; ++entry) {
            ASSERT_EQ(screen.palette_entry(entry), table[(offset + entry - 1) & 127]) << "pass " << pass;
        }
        // Writing starts at DAC index 1 and covers 128 entries, so entry 0 and those from 129 up
        // must keep their defaults.
        ASSERT_EQ(screen.palette_entry(0), screen::default_palette[0]);
        for (int entry = 129; entry < 256; ++entry) ASSERT_EQ(screen.palette_entry(entry), screen::default_palette[entry]);
    }
}

TEST_F(OrbeluneScreen, FirstPassGivesEntryOneRowOneAndEntry128RowZero) {
    screen.set_mode(ScreenMode::Mode13);
    RotatingPalette palette;
    palette.palette_pass(screen);
    EXPECT_EQ(screen.palette_entry(1), generated_table()[1]);
    // The offset advances before the first write, so row 0 comes last: (1 + 128 - 1) & 127 = 0.
    EXPECT_EQ(screen.palette_entry(128), (Rgb{63, 63, 63}));
    EXPECT_EQ(screen.palette_entry(63), (Rgb{0, 0, 0}));   // q = 63 and 64 are black
    EXPECT_EQ(screen.palette_entry(64), (Rgb{0, 0, 0}));
}

TEST_F(OrbeluneScreen, PassesFollowTheRetraceOncePerRefresh) {
    screen.set_mode(ScreenMode::Mode13);
    RotatingPalette palette;
    const screen::RefreshTimeline timeline = screen.timeline();
    // A pass let through twice in one retrace would repeat a number here, and a missed retrace
    // would skip one.
    for (int pass = 0; pass < 5; ++pass) {
        palette.palette_pass(screen);
        // Each pass starts in the next retrace interval.
        EXPECT_EQ(timeline.last_retrace_begun(clock.peek_ns()), pass);
    }
}

TEST_F(OrbeluneScreen, APassStartedInsideARetraceGoesOnAtOnce) {
    screen.set_mode(ScreenMode::Mode13);
    const screen::RefreshTimeline timeline = screen.timeline();
    // Just after retrace 2 begins the bit is already set, so the wait loop ends at its first read;
    // the pass must finish before retrace 3 without sleeping.
    clock.set_ns(timeline.retrace_start_ns(2) + 1'000);
    RotatingPalette palette;
    palette.palette_pass(screen);
    EXPECT_LT(clock.peek_ns(), timeline.retrace_start_ns(3));
    EXPECT_EQ(clock.sleeps(), 0);
}

}  // namespace
}  // namespace orbelune
