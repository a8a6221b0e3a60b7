#include "quellmar/pillar_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "screen/testing/fake_clock.h"

namespace quellmar {
namespace {

using screen::ScreenMode;

// One frame of the main sequence, with or without drawing it.
void next_frame(PillarRenderer& pillar) {
    pillar.scroller().advance_frame();
    pillar.advance_phases();
}

std::vector<PixelWrite> writes_of(const PillarRow& row) {
    return {row.writes.begin(), row.writes.begin() + row.write_count};
}

TEST(PillarPhases, FollowTheirBinary32SequencesAndCycles) {
    PillarRenderer pillar;
    pillar.advance_phases();
    EXPECT_EQ(pillar.turn_phase(), 0.1F);
    EXPECT_EQ(pillar.wobble_phase(), 0.05F);
    for (int n = 2; n <= 31; ++n) pillar.advance_phases();
    EXPECT_EQ(static_cast<double>(pillar.turn_phase()), 3.099999189376831);
    pillar.advance_phases();
    EXPECT_EQ(pillar.turn_phase(), 0.0F);
    for (int n = 33; n <= 125; ++n) pillar.advance_phases();
    EXPECT_NEAR(pillar.wobble_phase(), 6.2500057, 1e-7);
    pillar.advance_phases();
    EXPECT_EQ(pillar.wobble_phase(), 0.0F);

    // Both run in cycles of 32 and 126 frames and first meet again at 2,016.
    PillarRenderer cycling;
    std::vector<float> turns{0}, wobbles{0};
    for (int n = 1; n <= 4032; ++n) {
        cycling.advance_phases();
        turns.push_back(cycling.turn_phase());
        wobbles.push_back(cycling.wobble_phase());
        ASSERT_EQ(turns[n], turns[n % 32]) << "frame " << n;
        ASSERT_EQ(wobbles[n], wobbles[n % 126]) << "frame " << n;
        ASSERT_EQ(turns[n] == 0 && wobbles[n] == 0, n % 2016 == 0) << "frame " << n;
    }
    EXPECT_GT(turns[31], 3.0F);
    EXPECT_GT(wobbles[125], 6.25F);
}

TEST(PillarRow, FirstFrameTopRow) {
    PillarRenderer pillar;
    next_frame(pillar);
    const PillarRow row = pillar.plan_row(0);
    EXPECT_EQ(row.wobble, 0);
    EXPECT_EQ(row.face_index, 0.0);
    EXPECT_NEAR(row.face_width, 3.1946695, 5e-8);
    EXPECT_EQ(row.left_face_last, 2);

    std::vector<PixelWrite> expected = {{140, 33, 0}, {141, 37, 10}, {142, 42, 20}};
    for (std::int16_t m = 4; m <= 31; ++m) {
        const std::int16_t x = static_cast<std::int16_t>(m + 139);
        const std::int16_t colour = x <= 147 ? 41 : x <= 165 ? 40 : 39;
        // m = 4 reads across 1; the positions 7, 17 and 27 fall between two pixels.
        const std::int16_t across = static_cast<std::int16_t>(m - 3 + (m >= 10) + (m >= 19) + (m >= 28));
        expected.push_back({x, colour, across});
    }
    expected.push_back({171, 0, -1});
    expected.push_back({172, 0, -1});
    for (std::int16_t x = 135; x <= 139; ++x) expected.push_back({x, 0, -1});
    EXPECT_EQ(writes_of(row), expected);
}

// In every 32nd frame the top row's angle is 0: no left face, so no division
// by w = 0, and the right face maps pixel m to across position m in colour 40
// (clear) or 25 (set).
TEST(PillarRow, TopRowOfEvery32ndFrameIsAllRightFace) {
    PillarRenderer pillar;
    int text_pixels = 0;
    for (int frame = 1; frame <= 4032; ++frame) {
        next_frame(pillar);
        if (frame % 32 != 0) continue;
        const PillarRow row = pillar.plan_row(0);
        ASSERT_EQ(row.face_width, 0.0F);
        ASSERT_EQ(row.left_face_last, -1);
        for (std::int16_t m = 1; m <= 31; ++m) {
            const PixelWrite& write = row.writes[m - 1];
            ASSERT_EQ(write.x, m + row.wobble + 139);
            ASSERT_EQ(write.across, m);
            const bool set = pillar.scroller().cell_at(0, m) != 0;
            ASSERT_EQ(write.colour, set ? 25 : 40) << "frame " << frame << " m " << m;
            text_pixels += set;
        }
    }
    EXPECT_GT(text_pixels, 0);
}

// What a row must be, checked for every row of more than a full message
// pass (and so of both phase cycles): 31 column pixels from 140 + wobble
// without gap or overlap (32 when w is above 31.5, the last one blanked again
// at once), the two right blanking pixels, then the left blanking from 135
// up to the column. Colours are the text ramp exactly where the cell is set.
TEST(PillarRow, EveryRowOfEveryFrameIsTheColumnAndItsBlanking) {
    PillarRenderer pillar;
    int wide_rows = 0, narrowest_wobble_rows = 0, widest_wobble_rows = 0, edge_on_rows = 0;
    for (int frame = 1; frame <= 3817; ++frame) {
        next_frame(pillar);
        for (std::int16_t y = 0; y < 200; ++y) {
            SCOPED_TRACE("frame " + std::to_string(frame) + " row " + std::to_string(y));
            const PillarRow row = pillar.plan_row(y);
            const float w = row.face_width;
            ASSERT_GE(row.wobble, -5);
            ASSERT_LE(row.wobble, 5);
            ASSERT_GE(row.face_index, 0);
            ASSERT_LE(row.face_index, 5);
            ASSERT_EQ(row.face_index, std::floor(row.face_index));
            ASSERT_GE(w, 0.0F);
            ASSERT_LE(w, 32.0F);
            ASSERT_EQ(row.left_face_last, std::nearbyint(static_cast<double>(w) - 1));

            // In exact terms w is 32 sin(t - face_index * pi / 2).
            const double t = static_cast<double>(pillar.turn_phase()) + 2 * y * std::numbers::pi / 200;
            ASSERT_NEAR(w, 32 * std::sin(t - row.face_index * std::numbers::pi / 2), 1e-4);

            const int column = w > 31.5F ? 32 : 31;
            const int left_blanking = row.wobble + 5;
            ASSERT_EQ(row.write_count, column + 2 + left_blanking);
            ASSERT_GE(row.write_count, 33);
            for (int i = 0; i < column; ++i) {
                const PixelWrite& write = row.writes[i];
                ASSERT_EQ(write.x, 140 + row.wobble + i);
                ASSERT_GE(write.across, 0);
                ASSERT_LE(write.across, 32);
                if (pillar.scroller().cell_at(y, write.across) != 0) {
                    ASSERT_GE(write.colour, 16);
                    ASSERT_LE(write.colour, 30);
                } else {
                    ASSERT_GE(write.colour, 32);
                    ASSERT_LE(write.colour, 45);
                }
            }
            ASSERT_EQ(row.writes[column], (PixelWrite{static_cast<std::int16_t>(171 + row.wobble), 0, -1}));
            ASSERT_EQ(row.writes[column + 1], (PixelWrite{static_cast<std::int16_t>(172 + row.wobble), 0, -1}));
            for (int i = 0; i < left_blanking; ++i) {
                ASSERT_EQ(row.writes[column + 2 + i], (PixelWrite{static_cast<std::int16_t>(135 + i), 0, -1}));
            }
            wide_rows += column == 32;
            narrowest_wobble_rows += row.wobble == -5;
            widest_wobble_rows += row.wobble == 5;
            edge_on_rows += w == 0.0F;
        }
    }
    EXPECT_GT(wide_rows, 0);
    EXPECT_GT(narrowest_wobble_rows, 0);
    EXPECT_GT(widest_wobble_rows, 0);
    EXPECT_GT(edge_on_rows, 0);
}

TEST(PillarRow, BlankingWidthFollowsTheWobble) {
    struct Case {
        std::int16_t wobble;
        std::int16_t first_x, last_x;  // first_x > last_x: no left blanking
    };
    const Case cases[] = {{-5, 135, 134}, {-4, 135, 135}, {0, 135, 139}, {5, 135, 144}};
    PillarRenderer pillar;
    std::vector<bool> found(std::size(cases), false);
    for (int frame = 1; frame <= 126; ++frame) {
        next_frame(pillar);
        for (std::int16_t y = 0; y < 200; ++y) {
            const PillarRow row = pillar.plan_row(y);
            for (std::size_t i = 0; i < std::size(cases); ++i) {
                if (row.wobble != cases[i].wobble) continue;
                found[i] = true;
                std::vector<PixelWrite> expected;
                for (std::int16_t x = cases[i].first_x; x <= cases[i].last_x; ++x) expected.push_back({x, 0, -1});
                const std::vector<PixelWrite> all = writes_of(row);
                ASSERT_EQ(std::vector<PixelWrite>(all.end() - static_cast<long>(expected.size()), all.end()), expected);
            }
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(found[i]) << "wobble " << cases[i].wobble;
}

class PillarScreen : public ::testing::Test {
protected:
    screen::testing::FakeClock clock;
    screen::Screen screen{clock, screen::ConsoleSettings{}};
};

TEST_F(PillarScreen, RampsFillEntries16To47AndLeaveTheRest) {
    screen.set_mode(ScreenMode::Mode13);
    PillarRenderer pillar;
    pillar.load_ramps(screen);
    for (int entry = 0; entry < 256; ++entry) {
        screen::Rgb expected = screen::default_palette[entry];
        if (entry >= 16 && entry <= 31) expected = {static_cast<std::uint8_t>(4 * (entry - 16)), 30, 30};
        if (entry >= 32 && entry <= 47) {
            const auto grey = static_cast<std::uint8_t>(2 * (entry - 32));
            expected = {grey, grey, grey};
        }
        EXPECT_EQ(screen.palette_entry(entry), expected) << "entry " << entry;
    }
}

// Drawn on the screen frame after frame, each row shows exactly its column
// and nothing beside it: the blanking removes whatever the previous frame
// left outside the column, and nothing outside x = 135 to 177 is ever drawn.
TEST_F(PillarScreen, FramesLeaveOnlyTheColumnOnTheScreen) {
    screen.set_mode(ScreenMode::Mode13);
    PillarRenderer pillar;
    pillar.load_ramps(screen);
    for (int frame = 1; frame <= 2016; ++frame) {
        next_frame(pillar);
        pillar.draw_frame(screen);
        const bool whole_screen = frame % 97 == 0;
        for (std::int16_t y = 0; y < 200; ++y) {
            const PillarRow row = pillar.plan_row(y);
            std::array<int, 320> expected{};
            for (int i = 0; i < 31; ++i) expected[140 + row.wobble + i] = row.writes[i].colour;
            for (int x = whole_screen ? 0 : 130; x < (whole_screen ? 320 : 183); ++x) {
                ASSERT_EQ(screen.pixel(x, y), expected[x]) << "frame " << frame << " x " << x << " y " << y;
            }
        }
    }
}

}  // namespace
}  // namespace quellmar
