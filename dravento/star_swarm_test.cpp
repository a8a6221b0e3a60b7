#include "dravento/star_swarm.h"

#include <gtest/gtest.h>

#include <set>

#include "vga_demos/draw_circle.h"
#include "vga_demos/real.h"
#include "screen/testing/fake_clock.h"

namespace dravento {
namespace {

using screen::ScreenMode;

TEST(ScatterStars, PlacesEveryStarFromThreeValuesInTurn) {
    screen::RandomSource source;
    StarSwarm swarm;
    swarm.scatter_stars(source);
    EXPECT_EQ(swarm.stars()[0], (Star{452, 256, 174}));
    EXPECT_EQ(swarm.stars()[1], (Star{185, 145, 232}));

    screen::RandomSource replay;
    for (const Star& star : swarm.stars()) {
        EXPECT_EQ(star.x, screen::round_int(screen::Real(replay.next()) * screen::Real(640)));
        EXPECT_EQ(star.y, screen::round_int(screen::Real(replay.next()) * screen::Real(480)));
        EXPECT_EQ(star.z, screen::round_int(screen::Real(replay.next()) * screen::Real(300)));
        EXPECT_TRUE(star.x >= 0 && star.x <= 640 && star.y >= 0 && star.y <= 480 && star.z >= 0 && star.z <= 300);
    }
    EXPECT_EQ(source.random_state(), replay.random_state());  // 903 values, no more
    for (const StarImage& image : swarm.images()) EXPECT_EQ(image, (StarImage{0, 0, 0}));
}

TEST(ProjectStar, FollowsTheExtendedPrecisionSteps) {
    struct Case {
        std::int16_t x, y, z;
        float column, row;
    };
    const Case cases[] = {
        // Exact values 49 and 64 (and rows 47, 62) come out one lower...
        {48, 48, 2, 48, 46},
        {64, 64, 2, 63, 61},
        // ...while 32 stays 32 where binary64 steps would give 31.
        {31, 31, 1, 32, 31},
        // Arrival, and the far point near the right edge below the middle.
        {452, 256, 0, 452, 256},
        {640, 480, 0, 640, 480},
        {0, 0, 300, 600, 300},
        {640, 480, 300, 658, 343},
        {452, 256, 174, 414, 211},
    };
    for (const Case& c : cases) {
        const ScreenPosition p = project_star(c.x, c.y, c.z);
        EXPECT_EQ(p.x, c.column) << c.x << "," << c.y << " at " << c.z;
        EXPECT_EQ(p.y, c.row) << c.x << "," << c.y << " at " << c.z;
    }
}

TEST(StarRadius, FallsFromFiveToZeroWithTiesToEven) {
    struct Band {
        int first, last, radius;
    };
    const Band bands[] = {{0, 2, 5}, {3, 8, 4}, {9, 19, 3}, {20, 46, 2}, {47, 179, 1}, {180, 300, 0}};
    for (const Band& band : bands) {
        for (int z = band.first; z <= band.last; ++z) {
            EXPECT_EQ(star_radius(static_cast<std::int16_t>(z)), band.radius) << "z " << z;
        }
    }
}

class StarScreen : public ::testing::Test {
protected:
    void SetUp() override { screen.set_mode(ScreenMode::Mode11); }

    int lit_count() const {
        int count = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) count += screen.pixel(x, y);
        }
        return count;
    }
    std::set<std::pair<int, int>> lit() const {
        std::set<std::pair<int, int>> found;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (screen.pixel(x, y) != 0) found.insert({x, y});
            }
        }
        return found;
    }

    screen::testing::FakeClock clock;
    screen::Screen screen{clock, screen::ConsoleSettings{}};
};

TEST_F(StarScreen, AStarArrivesAsOneRingClusterAndRestartsFarAway) {
    Star star{100, 200, 1};
    StarImage image{};
    step_star(screen, star, image);  // depth 0: ring 0 only, the count stored before
    EXPECT_EQ(star.z, 0);
    EXPECT_EQ(lit(), (std::set<std::pair<int, int>>{{100, 200}}));
    EXPECT_EQ(image, (StarImage{100, 200, 5}));

    screen.set_pixel(103, 200, 1);  // inside ring 3 of the arrived picture
    screen.set_pixel(101, 201, 1);  // a hole of the picture
    step_star(screen, star, image);  // restart: rings 0..5 erased, nothing drawn
    EXPECT_EQ(star.z, far_depth);
    EXPECT_EQ(lit(), (std::set<std::pair<int, int>>{{101, 201}}));
    EXPECT_EQ(image, (StarImage{609, 318, 0}));

    screen.set_pixel(609, 318, 1);
    step_star(screen, star, image);  // depth 299: ring 0 erased at the depth-300 point
    EXPECT_EQ(star.z, 299);
    const ScreenPosition p = project_star(100, 200, 299);
    EXPECT_EQ(lit(), (std::set<std::pair<int, int>>{{101, 201}, {static_cast<int>(p.x), static_cast<int>(p.y)}}));
    EXPECT_EQ(image, (StarImage{static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), 0}));
}

TEST_F(StarScreen, DepthZeroRestartsAtOnceAndDepth300IsDrawnAt299) {
    Star arrived{50, 60, 0};
    StarImage arrived_image{};
    step_star(screen, arrived, arrived_image);
    EXPECT_EQ(arrived.z, far_depth);
    EXPECT_EQ(lit_count(), 0);
    EXPECT_EQ(arrived_image, (StarImage{604, 305, 0}));

    Star far{50, 60, 300};
    StarImage far_image{};
    step_star(screen, far, far_image);
    EXPECT_EQ(far.z, 299);
    const ScreenPosition p = project_star(50, 60, 299);
    EXPECT_EQ(lit(), (std::set<std::pair<int, int>>{{static_cast<int>(p.x), static_cast<int>(p.y)}}));
}

// Ring j of the old picture is erased just before ring j of the new one is
// drawn: moved one column to the right, the new centre drawn as ring 0 is
// cleared again by old ring 1, then new ring 1 is drawn.
TEST_F(StarScreen, EraseAndDrawAlternateRingByRing) {
    const ScreenPosition p = project_star(320, 240, 29);
    const auto px = static_cast<std::int16_t>(p.x), py = static_cast<std::int16_t>(p.y);
    Star star{320, 240, 30};
    StarImage image{static_cast<std::int16_t>(px - 1), py, 1};
    step_star(screen, star, image);
    // Ring 1 alone: erasing every old ring first would have left the centre lit.
    std::set<std::pair<int, int>> expected{{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
    EXPECT_EQ(lit(), expected);
    EXPECT_EQ(image, (StarImage{px, py, star_radius(29)}));
}

TEST_F(StarScreen, LaterStarsEraseWhatEarlierOnesDrewInTheSameFrame) {
    Star first{200, 100, 0};  // arrives at (200, 100) this frame
    StarImage first_image{200, 100, 0};
    Star second{400, 400, 50};
    StarImage second_image{201, 100, 1};  // its old picture covers (200, 100)
    first.z = 1;
    step_star(screen, first, first_image);
    EXPECT_EQ(screen.pixel(200, 100), 1);
    step_star(screen, second, second_image);
    EXPECT_EQ(screen.pixel(200, 100), 0);
}

TEST_F(StarScreen, FirstFramesLightTheKnownNumbersOfPixels) {
    StarSwarm swarm;
    screen::RandomSource source;
    swarm.scatter_stars(source);
    const int lit_after[] = {300, 1865, 1895};
    for (int frame = 0; frame < 3; ++frame) {
        swarm.step_frame(screen);
        EXPECT_EQ(lit_count(), lit_after[frame]) << "frame " << frame + 1;
        if (frame == 0) {
            int off_screen = 0;
            for (const StarImage& image : swarm.images()) {
                EXPECT_EQ(image.radius, star_radius(swarm.stars()[&image - swarm.images().data()].z));
                off_screen += image.screen_x == 650 && image.screen_y == 338;
            }
            EXPECT_EQ(off_screen, 1);
        }
    }
}

// Over two whole cycles: each depth falls by one a frame and wraps from 0 to
// 300, the images hold the projection and radius of the current depth, and
// every lit pixel belongs to a picture the next frame erases, so nothing is
// left behind.
TEST_F(StarScreen, ImagesRecordWhatTheNextFrameErases) {
    StarSwarm swarm;
    screen::RandomSource source;
    swarm.scatter_stars(source);
    const std::array<Star, star_count> placed = swarm.stars();
    screen::testing::FakeClock mask_clock;
    screen::Screen mask{mask_clock, screen::ConsoleSettings{}};
    for (int frame = 1; frame <= 2 * 301 + 5; ++frame) {
        swarm.step_frame(screen);
        for (int i = 0; i < star_count; ++i) {
            const Star& star = swarm.stars()[i];
            ASSERT_EQ(star.z, ((placed[i].z - frame) % 301 + 301) % 301) << "star " << i << " frame " << frame;
            const ScreenPosition p = project_star(star.x, star.y, star.z);
            ASSERT_EQ(swarm.images()[i], (StarImage{static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                                                    star_radius(star.z)}));
        }
        if (frame % 7 != 0 && frame > 3) continue;
        mask.set_mode(ScreenMode::Mode13);
        mask.set_mode(ScreenMode::Mode11);
        for (const StarImage& image : swarm.images()) {
            for (std::int16_t j = 0; j <= image.radius; ++j) {
                screen::draw_circle(mask, image.screen_x, image.screen_y, static_cast<float>(j), 1);
            }
        }
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (screen.pixel(x, y) != 0) {
                    ASSERT_EQ(mask.pixel(x, y), 1) << x << "," << y << " frame " << frame;
                }
            }
        }
    }
}

}  // namespace
}  // namespace dravento
