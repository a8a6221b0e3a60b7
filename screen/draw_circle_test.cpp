/*
 * Checks draw_circle by reading the whole picture back and comparing the set of lit pixels with an
 * expected set, so a stray pixel fails a test just as a lacking one does. Small outlines are
 * expected from a table of midpoint positions reflected eight ways; clipped ones from the same
 * outline drawn mid-screen, shifted and cut. Pixels stay on the fixture's screen from one draw to
 * the next, so tests switch to another mode and back wherever they need a blank picture. Error
 * stops are turned into numbers by stop_of, with 0 for a call that returned.
 */
#include "vga_demos/draw_circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "vga_demos/program_end.h"
#include "screen/testing/fake_clock.h"
#include "screen/testing/stop_of.h"

namespace screen {
namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

// The (x, y) positions the midpoint loop visits for radius 0 to 5.
const std::vector<Pixel> visited_positions[] = {
    {{0, 0}},
    {{0, 1}, {1, 0}},
    {{0, 2}, {1, 2}, {2, 1}},
    {{0, 3}, {1, 3}, {2, 2}},
    {{0, 4}, {1, 4}, {2, 3}, {3, 3}},
    {{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 3}},
};

// The eight reflections of each position around a centre, with the row
// offsets passed through the given scaling.
PixelSet outline_of(const std::vector<Pixel>& positions, int cx, int cy,
                    const std::function<int(int)>& row_scale = [](int v) { return v; }) {
    // A set merges coinciding reflections: (0, 0) gives one pixel and (0, 1) gives four, although
    // the drawing code plots eight points for either.
    PixelSet pixels;
    for (const auto& [x, y] : positions) {
        for (int sx : {-1, 1}) {
            for (int sy : {-1, 1}) {
                // The row offset is scaled before its sign is applied, as in plot_eight, so the
                // upper and lower halves stay mirror images whatever the rounding.
                pixels.insert({cx + sx * x, cy + sy * row_scale(y)});
                pixels.insert({cx + sx * y, cy + sy * row_scale(x)});
            }
        }
    }
    return pixels;
}

// The result may hold negative or off-screen positions, which the clipping test relies on; cutting
// them off is left to the caller.
PixelSet shifted(const PixelSet& pixels, int dx, int dy) {
    PixelSet moved;
    for (const auto& [x, y] : pixels) moved.insert({x + dx, y + dy});
    return moved;
}

using testing::stop_of;

class DrawCircle : public ::testing::Test {
protected:
    // A new screen is in text mode, where draw_circle stops with an error, so a graphics mode has
    // to be set first.
    void SetUp() override { screen.set_mode(ScreenMode::Mode11); }

    PixelSet pixels_with(std::uint8_t value) const {
        const ModeGeometry g = geometry_of(screen.mode());
        PixelSet found;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                if (screen.pixel(x, y) == value) found.insert({x, y});
            }
        }
        return found;
    }
    PixelSet lit() const { return pixels_with(1); }

    // The casts pick the 16-bit overload; plain int centres would convert equally well to the
    // float one and make the call ambiguous. Colour -1 asks for the mode's default foreground.
    void circle(int cx, int cy, float radius, int colour = -1) {
        draw_circle(screen, static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy), radius,
                    static_cast<std::int16_t>(colour));
    }

    // Declared before the screen, which is constructed with it; members are initialised in this
    // order.
    testing::FakeClock clock;
    Screen screen{clock, ConsoleSettings{}};
};

TEST_F(DrawCircle, OutlinesOfRadiusZeroToFiveAreTheReflectionsOfTheVisitedPositions) {
    // Counts worked out by hand guard the table itself. For radius 5, (0, 5) gives 4 pixels, (1,
    // 5), (2, 5) and (3, 4) give 8 each, and (4, 3) only repeats those of (3, 4): 28.
    const std::size_t distinct[] = {1, 4, 12, 16, 24, 28};
    for (int r = 0; r <= 5; ++r) {
        screen.set_mode(ScreenMode::Mode13);
        screen.set_mode(ScreenMode::Mode11);
        circle(100, 50, static_cast<float>(r));
        const PixelSet expected = outline_of(visited_positions[r], 100, 50);
        EXPECT_EQ(expected.size(), distinct[r]);
        EXPECT_EQ(lit(), expected) << "radius " << r;
        EXPECT_EQ(screen.current_point(), (Point{100, 50}));
    }
}

TEST_F(DrawCircle, SmallOutlinesLightTheNamedPixels) {
    circle(10, 10, 0);
    EXPECT_EQ(lit(), (PixelSet{{10, 10}}));
    circle(30, 10, 1);
    circle(50, 10, 2);
    EXPECT_EQ(lit(), (PixelSet{{10, 10},
                               {30, 9}, {30, 11}, {29, 10}, {31, 10},
                               {50, 8}, {50, 12}, {48, 10}, {52, 10},
                               {49, 8}, {51, 8}, {49, 12}, {51, 12},
                               {48, 9}, {48, 11}, {52, 9}, {52, 11}}));
}

TEST_F(DrawCircle, ConcentricRingsLeaveHoles) {
    // Each total is the sum of the single outlines so far, 1 + 4 + 12 + 16 + 24 + 28 = 85, so no
    // ring shares a pixel with another.
    const std::size_t union_sizes[] = {1, 5, 17, 33, 57, 85};
    for (int n = 0; n <= 5; ++n) {
        circle(200, 200, static_cast<float>(n));
        EXPECT_EQ(lit().size(), union_sizes[n]) << "rings 0.." << n;
    }
    screen.set_mode(ScreenMode::Mode13);
    screen.set_mode(ScreenMode::Mode11);
    for (int r = 0; r <= 2; ++r) circle(200, 200, static_cast<float>(r));
    PixelSet dark;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (screen.pixel(200 + dx, 200 + dy) == 0) dark.insert({dx, dy});
        }
    }
    // Rings 0 to 2 light 17 of the 25 pixels in this square; the eight left dark all lie on its
    // diagonals.
    EXPECT_EQ(dark, (PixelSet{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2}}));
}

TEST_F(DrawCircle, RealRadiusAndCentreRoundToNearestWithTiesToEven) {
    struct Case {
        float cx, cy, radius;
        int x, y, r;
    };
    // Ties separate rounding to even from rounding up: radius 2.5 becomes 2 but 3.5 becomes 4, and
    // column 10.5 becomes 10 but 11.5 becomes 12.
    const Case cases[] = {
        {100, 100, 2.5F, 100, 100, 2}, {100, 100, 3.5F, 100, 100, 4}, {100, 100, 0.4F, 100, 100, 0},
        {10.5F, 20.5F, 1, 10, 20, 1},  {11.5F, 21.5F, 1, 12, 22, 1},  {11.4F, 21.6F, 4.5F, 11, 22, 4},
    };
    for (const Case& c : cases) {
        screen.set_mode(ScreenMode::Mode13);
        screen.set_mode(ScreenMode::Mode11);
        draw_circle(screen, c.cx, c.cy, c.radius, -1);
        EXPECT_EQ(lit(), outline_of(visited_positions[c.r], c.x, c.y)) << c.cx << "," << c.cy << " r " << c.radius;
        EXPECT_EQ(screen.current_point(), (Point{static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y)}));
    }
}

// Centres across the whole accepted range, off the screen included: negative
// ties, the ends of the range and values just beside a half.
TEST_F(DrawCircle, RealCentresRoundToNearestEvenOverTheWholeRange) {
    struct Case {
        float centre;
        std::int16_t rounded;
    };
    // 0.49999997 is the float just below a half; adding 0.5 and rounding down would give 1 in
    // float arithmetic. At the ends, -32768.5 is a tie that goes to the even -32768 and is
    // therefore still accepted.
    const Case cases[] = {
        {-0.5F, 0},           {-1.5F, -2},         {-2.5F, -2},          {0.49999997F, 0},
        {-0.50000006F, -1},   {32766.5F, 32766},   {32767.49F, 32767},   {-32767.5F, -32768},
        {-32768.5F, -32768},  {-1234.5F, -1234},   {1235.5F, 1236},      {-0.0F, 0},
    };
    for (const Case& c : cases) {
        draw_circle(screen, c.centre, c.centre, 1.0F, -1);
        // The current point shows the rounded centre even where the circle itself is wholly off
        // the screen.
        EXPECT_EQ(screen.current_point(), (Point{c.rounded, c.rounded})) << c.centre;
    }
}

// Circles that leave the screen keep exactly their on-screen points, and no
// point outside it lands anywhere else in the picture.
TEST_F(DrawCircle, ClipsPointByPointAtTheEdges) {
    // The same outlines drawn well inside the screen, shifted.
    circle(320, 240, 5);
    // Drawn where it fits, this outline comes from the path without clip tests, so the cases below
    // hold the clipping path against the other one.
    const PixelSet radius5 = shifted(lit(), -320, -240);
    screen.set_mode(ScreenMode::Mode13);
    screen.set_mode(ScreenMode::Mode11);
    circle(320, 240, 20);
    const PixelSet radius20 = shifted(lit(), -320, -240);

    const auto on_screen = [](const PixelSet& pixels) {
        PixelSet kept;
        for (const Pixel& p : pixels) {
            if (p.first >= 0 && p.first <= 639 && p.second >= 0 && p.second <= 479) kept.insert(p);
        }
        return kept;
    };
    struct Case {
        int cx, cy, r;
    };
    // Both sides of the fit test are covered: (5, 5) and (634, 474) with radius 5 just touch two
    // edges and fit, while (635, 240) reaches column 640 and loses it. With the centre at row -5
    // or 484, just one row of the outline remains.
    const Case cases[] = {{2, 3, 5},    {656, 300, 20}, {635, 240, 5}, {5, 5, 5},  {634, 474, 5},
                          {637, 477, 5}, {320, 478, 5}, {-3, 0, 5},    {300, -5, 5}, {300, 484, 5}};
    for (const Case& c : cases) {
        screen.set_mode(ScreenMode::Mode13);
        screen.set_mode(ScreenMode::Mode11);
        circle(c.cx, c.cy, static_cast<float>(c.r));
        EXPECT_EQ(lit(), on_screen(shifted(c.r == 5 ? radius5 : radius20, c.cx, c.cy))) << c.cx << "," << c.cy;
    }

    screen.set_mode(ScreenMode::Mode13);
    screen.set_mode(ScreenMode::Mode11);
    // With radius 0 all eight plotted points are the centre, which is itself off the screen.
    circle(656, 300, 0);
    EXPECT_TRUE(lit().empty());
    circle(656, 300, 20);
    const PixelSet left_side = lit();
    ASSERT_FALSE(left_side.empty());
    // The leftmost column of the circle is 656 - 20 = 636, so only the last four columns may be
    // lit.
    for (const auto& [x, y] : left_side) EXPECT_TRUE(x >= 636 && x <= 639) << x << "," << y;
}

TEST_F(DrawCircle, HugeRadiiClipWithoutWrappingCoordinates) {
    // 16-bit coordinates would wrap the bottom of this circle onto row 1.
    circle(320, -32768, 32767);
    // The lowest point is on row -32768 + 32767 = -1, just above the picture, and the highest on
    // row -65535, which equals 1 modulo 65536.
    EXPECT_TRUE(lit().empty());
    // 32767.4 rounds down to 32767, the largest radius accepted.
    draw_circle(screen, 320.0F, 240.0F, 32767.4F, -1);
    EXPECT_TRUE(lit().empty());
    circle(320, 240, 300);
    EXPECT_FALSE(lit().empty());
    // This circle runs from row -60 to row 540, so it is cut at the top and bottom; what stays
    // visible must lie within one pixel of the true radius.
    for (const auto& [x, y] : lit()) EXPECT_NEAR(std::hypot(x - 320, y - 240), 300, 1) << x << "," << y;
}

TEST_F(DrawCircle, ColourZeroClearsAndMinusOneIsTheDefaultForeground) {
    for (std::int16_t y = 90; y <= 110; ++y) {
        for (std::int16_t x = 90; x <= 110; ++x) screen.set_pixel(x, y, 1);
    }
    circle(100, 100, 5, 0);
    PixelSet cleared = outline_of(visited_positions[5], 100, 100);
    // The filled square is 21 by 21 and holds the whole outline, so clearing adds exactly the
    // outline's 28 pixels to the zeros.
    EXPECT_EQ(pixels_with(0).size(), 640U * 480U - 21U * 21U + cleared.size());
    for (const Pixel& p : cleared) EXPECT_EQ(screen.pixel(p.first, p.second), 0);
    circle(100, 100, 5, -1);
    // Drawing the same outline in the foreground fills the holes again and lights nothing new.
    EXPECT_EQ(lit().size(), 21U * 21U);
    // Like set_pixel, only the colour's low eight bits count.
    circle(300, 300, 3, 256);
    // 256 has zero in its low eight bits, so this circle draws in colour 0 on an already dark
    // area.
    EXPECT_EQ(lit().size(), 21U * 21U);
    circle(300, 300, 3, 2);
    // Colour 2 still reads back as 1 in this two-colour mode, adding the 16 pixels of a radius 3
    // outline.
    EXPECT_EQ(lit().size(), 21U * 21U + 16U);

    screen.set_mode(ScreenMode::Mode13);
    circle(100, 100, 2, -1);
    EXPECT_EQ(pixels_with(15), outline_of(visited_positions[2], 100, 100));
    circle(100, 100, 2, 300);
    // 300 - 256 = 44.
    EXPECT_EQ(pixels_with(44), outline_of(visited_positions[2], 100, 100));
}

TEST_F(DrawCircle, Mode13ScalesRowOffsets) {
    EXPECT_EQ(aspect_numbers(ScreenMode::Mode13).a, 213);
    EXPECT_EQ(aspect_numbers(ScreenMode::Mode13).b, 307);
    EXPECT_EQ(aspect_numbers(ScreenMode::Mode11).a, 256);
    // (213 v + 128) >> 8 for v = 0..5.
    const int row_scale[] = {0, 1, 2, 2, 3, 4};
    // Indexing by the offset works because outline_of passes magnitudes, here 0 to 5, before it
    // applies signs.
    const auto scale = [&](int v) { return row_scale[v]; };
    screen.set_mode(ScreenMode::Mode13);
    circle(160, 100, 5, 7);
    const PixelSet expected = outline_of(visited_positions[5], 160, 100, scale);
    EXPECT_EQ(pixels_with(7), expected);
    // Four rows up and down, five columns left and right.
    EXPECT_EQ(expected.begin()->first, 155);
    // Pixels sort by column first, so the first and last elements of the set give the leftmost and
    // rightmost columns.
    EXPECT_EQ(expected.rbegin()->first, 165);

    // The fit test uses the scaled height: at row 4 the circle fits, at row 3
    // its top row is clipped, and nothing wraps to the other end of the picture.
    for (int cy : {4, 3, 195, 196}) {
        screen.set_mode(ScreenMode::Mode11);
        screen.set_mode(ScreenMode::Mode13);
        circle(160, cy, 5, 7);
        PixelSet kept;
        for (const Pixel& p : outline_of(visited_positions[5], 160, cy, scale)) {
            // Only rows need cutting, as columns 155 to 165 are inside the picture. At the bottom,
            // 195 + 4 = 199 still fits and 196 + 4 = 200 does not.
            if (p.second >= 0 && p.second <= 199) kept.insert(p);
        }
        EXPECT_EQ(pixels_with(7), kept) << "row " << cy;
    }
}

TEST_F(DrawCircle, FailuresStopInTheirOrderBeforeAnythingIsDrawn) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        bool text_mode;
        int colour;
        float radius;
        int error;
    };
    // Rows with several faults fix the order of the checks: text mode, then colour, then the
    // radius's sign, then its size. The sign is tested before rounding, so -0.0 and -0.4 are
    // refused although both would round to zero. NaN ends as an overflow because it fails the
    // comparison with the limit.
    const Case cases[] = {
        {true, 1, 2, illegal_function_call},        {true, -2, 40000, illegal_function_call},
        {false, -2, 0, illegal_function_call},      {false, -32768, 40000, illegal_function_call},
        {false, 1, -1, illegal_function_call},      {false, 1, -0.0F, illegal_function_call},
        {false, 1, -inf, illegal_function_call},    {false, 1, -0.4F, illegal_function_call},
        {false, 1, 32767.5F, overflow_error},       {false, 1, 40000, overflow_error},
        {false, 1, inf, overflow_error},            {false, -1, std::nanf(""), overflow_error},
        {false, -1, 0, 0},                          {false, 0, 32767.4F, 0},
    };
    for (const Case& c : cases) {
        Screen fresh{clock, ConsoleSettings{}};
        if (!c.text_mode) {
            fresh.set_mode(ScreenMode::Mode11);
            fresh.set_pixel(5, 5, 1);
            // Moves the current point away from the centre used below, so that finding (5, 6)
            // there proves draw_circle set it.
            fresh.set_current_point({0, 0});
        }
        const int error = stop_of([&] {
            draw_circle(fresh, std::int16_t{5}, std::int16_t{6}, c.radius, static_cast<std::int16_t>(c.colour));
        });
        EXPECT_EQ(error, c.error) << "colour " << c.colour << " radius " << c.radius;
        // This holds for the failing cases too, since the current point is set before the first
        // check.
        EXPECT_EQ(fresh.current_point(), (Point{5, 6}));
        if (!c.text_mode && c.error != 0) {
            int lit_count = 0;
            for (int y = 0; y < 480; ++y) {
                for (int x = 0; x < 640; ++x) lit_count += fresh.pixel(x, y);
            }
            // The sum is 1 only if the pixel lit beforehand survived and no other was drawn.
            EXPECT_EQ(lit_count, 1) << "colour " << c.colour << " radius " << c.radius;
        }
    }
}

// In this overload both coordinates are rounded before anything else happens. 32767.5 is a tie
// that would go to 32768, and -32768.6 is nearest to -32769, so both are out of range, while
// -32768.4 and 32767.4 round to the very ends of it.
TEST_F(DrawCircle, RealCentresOutsideTheIntegerRangeOverflow) {
    EXPECT_EQ(stop_of([&] { draw_circle(screen, 32767.5F, 0.0F, 1.0F, -1); }), overflow_error);
    EXPECT_EQ(stop_of([&] { draw_circle(screen, 0.0F, -32768.6F, 1.0F, -1); }), overflow_error);
    EXPECT_EQ(stop_of([&] { draw_circle(screen, -32768.4F, 32767.4F, 0.0F, -1); }), 0);
    EXPECT_EQ(screen.current_point(), (Point{-32768, 32767}));
    EXPECT_TRUE(lit().empty());
}

}  // namespace
}  // namespace screen
