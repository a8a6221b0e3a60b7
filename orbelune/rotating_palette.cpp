/*
 * Paints colour numbers once, then animates them by reloading the DAC alone. Each pass recomputes
 * all 384 components, starting one table row later than the last. A component may build on the one
 * before it, so a row's three must be requested in order.
 */
#include "orbelune/rotating_palette.h"

#include "vga_demos/real.h"

namespace orbelune {

using screen::Real;

void fill_pattern(screen::Screen& screen) {
    for (std::int16_t y = 0; y <= 191; ++y) {
        for (std::int16_t x = 0; x <= 319; ++x) {
            screen.set_pixel(x, y, static_cast<std::int16_t>(((x ^ y) & 127) + 1));
        }
    }
}

void RotatingPalette::palette_pass(screen::Screen& screen) {
    rotation_offset_ = (rotation_offset_ + 1) & 127;
    while ((screen.port_in(screen::input_status_port) & screen::retrace_bit) == 0) {
    }
    screen.port_out(screen::dac_write_index_port, 1);
    const std::int16_t first = screen::int_mul(3, rotation_offset_);
    for (std::int16_t n = first; n <= 383; ++n) {
        screen.port_out(screen::dac_data_port, static_cast<std::uint8_t>(palette_component(n) & 255));
    }
    // At offset 0 this is -1 and nothing wraps; at offset 1, n = 0 to 2 fill entry 128.
    const std::int16_t last = screen::int_sub(first, 1);
    for (std::int16_t n = 0; n <= last; ++n) {
        screen.port_out(screen::dac_data_port, static_cast<std::uint8_t>(palette_component(n) & 255));
    }
}

std::int16_t RotatingPalette::palette_component(std::int16_t n) {
    const std::int16_t q = screen::int_div(n, 3);
    const std::int16_t k = screen::int_mod(n, 3);
    // The generator's constants are binary32 values, each exact.
    const Real a = screen::abs_real(screen::trunc_real(Real(63.5F) - Real(q)));
    const Real b = screen::abs_real(screen::trunc_real(a + Real(-31.5F)));
    // With f = 1 the blend is 1 whatever s is; with f = 0 it is s / 63.
    const std::int16_t f = (n < 96 || n >= 288) ? 1 : 0;
    const auto shade = [&](std::int16_t s) {
        const Real product = a * b;
        const Real blend = Real(s) / Real(63.0F) + (Real(1.0F) - Real(s) / Real(63.0F)) * Real(f);
        return screen::round_int((product * blend) / Real(31.0F));
    };

    // Row 40 (a = 23, b = 8, f = 0) chains 23, 2, 0.
    if (n < 192 && k != 0) {
        component_state_ = shade(component_state_);
    } else {
        component_state_ = screen::round_int(a);
    }
    // The state was just reset to a, so red and green come out equal here.
    if (n >= 192 && k != 2) component_state_ = shade(component_state_);
    return component_state_;
}

}  // namespace orbelune
