#include "dravento/star_swarm.h"

#include "vga_demos/draw_circle.h"
#include "vga_demos/real.h"

namespace dravento {

using screen::Real;

ScreenPosition project_star(std::int16_t x, std::int16_t y, std::int16_t z) {
    const Real q = Real(z) / Real(30);
    const Real d = q + Real(1);
    const Real column = Real(screen::int_mul(2, z)) + Real(x) / d;
    const Real row = Real(z) + Real(y) / d;
    return {screen::to_single(screen::floor_real(column)), screen::to_single(screen::floor_real(row))};
}

std::int16_t star_radius(std::int16_t z) {
    const Real q = Real(z) / Real(20);
    return screen::round_int(Real(5) / (q + Real(1)));
}

void StarSwarm::scatter_stars(screen::RandomSource& source) {
    for (Star& star : stars_) {
        star.x = screen::round_int(Real(source.next()) * Real(640));
        star.y = screen::round_int(Real(source.next()) * Real(480));
        star.z = screen::round_int(Real(source.next()) * Real(300));
    }
}

// Erase and draw alternate ring by ring, and the new picture gets the old
// ring count: a later star's erase may clear what an earlier one just drew,
// and that is part of the picture.
void step_star(screen::Screen& screen, Star& star, StarImage& image) {
    star.z = star.z < 1 ? far_depth : screen::int_sub(star.z, 1);
    const std::int16_t rings = image.radius;
    const ScreenPosition position = project_star(star.x, star.y, star.z);
    const bool visible = star.z != far_depth;
    for (std::int16_t j = 0; j <= rings; ++j) {
        const auto radius = static_cast<float>(j);
        screen::draw_circle(screen, image.screen_x, image.screen_y, radius, 0);
        if (visible) screen::draw_circle(screen, position.x, position.y, radius, -1);
    }
    image.screen_x = screen::round_int(Real(position.x));
    image.screen_y = screen::round_int(Real(position.y));
    image.radius = star_radius(star.z);
}

void StarSwarm::step_frame(screen::Screen& screen) {
    for (int i = 0; i < star_count; ++i) step_star(screen, stars_[i], images_[i]);
}

}  // namespace dravento
