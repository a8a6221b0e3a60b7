// The stars of dravento: fixed arrival points, depths that fall by one each
// frame, and the ring pictures erased and redrawn straight on the screen.
#pragma once

#include <array>
#include <cstdint>

#include "vga_demos/random_source.h"
#include "vga_demos/screen.h"

namespace dravento {

inline constexpr int star_count = 301;
inline constexpr std::int16_t far_depth = 300;

struct Star {
    std::int16_t x, y;  // where the star arrives at depth 0
    std::int16_t z;     // depth, 300 farthest
    bool operator==(const Star&) const = default;
};

// What the next frame erases: the centre of a star's picture and its
// largest ring.
struct StarImage {
    std::int16_t screen_x, screen_y;
    std::int16_t radius;
    bool operator==(const StarImage&) const = default;
};

// A projected position: whole numbers held as the single-precision values
// the circle centre is given as.
struct ScreenPosition {
    float x, y;
};

// floor(2 z + x / (z / 30 + 1)), floor(z + y / (z / 30 + 1)), each step one
// extended-precision operation.
ScreenPosition project_star(std::int16_t x, std::int16_t y, std::int16_t z);

// round_int(5 / (z / 20 + 1)): 5 at arrival down to 0 from depth 180.
std::int16_t star_radius(std::int16_t z);

// One star's frame: its depth step, the erase of the picture its image
// records, the new picture drawn with the old ring count, the new image.
void step_star(screen::Screen& screen, Star& star, StarImage& image);

class StarSwarm {
public:
    // Places every star from three values of the source: x, y, then z.
    void scatter_stars(screen::RandomSource& source);
    // Moves every star one step nearer, erasing and redrawing it ring by ring.
    void step_frame(screen::Screen& screen);

    const std::array<Star, star_count>& stars() const { return stars_; }
    const std::array<StarImage, star_count>& images() const { return images_; }

private:
    std::array<Star, star_count> stars_{};
    std::array<StarImage, star_count> images_{};
};

}  // namespace dravento
