#include "screen/capture/gif_writer.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

TEST(GifTiming, RefreshStartsRoundToTheNearestHundredthWithoutDrift) {
    struct Case {
        std::int64_t refresh, lines_per_frame, start_cs;
    };
    const Case cases[] = {
        {0, 449, 0},   {1, 449, 1},   {2, 449, 3},    {7, 449, 10},  {700, 449, 999},
        {1, 525, 2},   {3, 525, 5},   {599, 525, 999},
        // A whole hour of refreshes: still the exact time, to the hundredth.
        {31'469LL * 36, 449, 449LL * 3'600}, {31'469LL * 36, 525, 525LL * 3'600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refresh_start_cs(c.refresh, c.lines_per_frame), c.start_cs)
            << c.refresh << " refreshes of " << c.lines_per_frame << " lines";
    }
}

}  // namespace
}  // namespace screen
