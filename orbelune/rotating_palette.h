// The XOR pattern of orbelune and the generator that rewrites its 128
// palette entries once per vertical retrace, each time shifted by one entry.
#pragma once

#include <cstdint>

#include "vga_demos/screen.h"

namespace orbelune {

// Draws rows 0 to 191 in colours 1 to 128: ((x XOR y) AND 127) + 1.
void fill_pattern(screen::Screen& screen);

class RotatingPalette {
public:
    // Waits for the retrace bit, then rewrites DAC entries 1 to 128 starting
    // with table row rotation_offset.
    void palette_pass(screen::Screen& screen);

    // One DAC component of the table: n \ 3 is the row, n MOD 3 the colour
    // component. Reads and updates component_state, which it returns.
    std::int16_t palette_component(std::int16_t n);

    std::int16_t rotation_offset() const { return rotation_offset_; }
    std::int16_t component_state() const { return component_state_; }
    void set_component_state(std::int16_t state) { component_state_ = state; }

private:
    std::int16_t rotation_offset_ = 0;
    std::int16_t component_state_ = 0;
};

}  // namespace orbelune
