// The C interface's arithmetic and random numbers: the same rules, stops and
// sequence as the C++ interface's.
#include "vga_demos/vga_demos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screen/testing/stop_of.h"
#include "vga_demos/random_source.h"

namespace {

using screen::testing::stop_of;

TEST(CInterface, RoundIntRoundsTiesToEvenAndStopsOutsideSixteenBits) {
    struct Case {
        double value;
        int expected;  // the result, or the error number when stops is set
        bool stops;
    };
    const Case cases[] = {
        {2.5, 2, false},       {3.5, 4, false},          {-2.5, -2, false},      {-0.5, 0, false},
        {1.4999, 1, false},    {32767.49, 32767, false}, {-32768.5, -32768, false},
        {32767.5, 6, true},    {-32769.0, 6, true},      {1e300, 6, true},
        {std::numeric_limits<double>::quiet_NaN(), 6, true},
    };
    for (const Case& c : cases) {
        int result = 0;
        const int stop = stop_of([&] { result = vga_round_int(c.value); });
        if (c.stops) {
            EXPECT_EQ(stop, c.expected) << c.value;
        } else {
            EXPECT_EQ(stop, 0) << c.value;
            EXPECT_EQ(result, c.expected) << c.value;
        }
    }
}

TEST(CInterface, SineAndCosineTakeRadiansAndStopOnAnInfiniteAngle) {
    EXPECT_EQ(vga_sine(0.0), 0.0);
    EXPECT_EQ(vga_cosine(0.0), 1.0);
    for (const double radians : {0.5, 1.0, 2.0, -3.0, 100.0}) {
        EXPECT_NEAR(vga_sine(radians), std::sin(radians), 1e-15) << radians;
        EXPECT_NEAR(vga_cosine(radians), std::cos(radians), 1e-15) << radians;
    }
    EXPECT_EQ(stop_of([] { vga_sine(std::numeric_limits<double>::infinity()); }), VGA_OVERFLOW);
    EXPECT_EQ(stop_of([] { vga_cosine(-std::numeric_limits<double>::infinity()); }), VGA_OVERFLOW);
}

// C and C++ code of one program draw from the one sequence.
TEST(CInterface, RandomNumbersComeFromTheProcessSequence) {
    screen::RandomSource fresh;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vga_random(), fresh.next()) << i;
        EXPECT_EQ(screen::process_random_source().next(), fresh.next()) << i;
    }
}

}  // namespace
