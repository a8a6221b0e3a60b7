/// \file
/// Circle outlines on the screen: the integer midpoint outline of a rounded
/// radius, scaled by the mode's aspect numbers and clipped to clip_rect.
#pragma once

#include <cstdint>

#include "vga_demos/config.h"
#include "vga_demos/screen.h"

namespace screen {

/// A mode's aspect numbers in 8.8 fixed point (256 is 1.0). With a below 256
/// row offsets are scaled by a, otherwise column offsets by b.
struct AspectNumbers {
    std::int32_t a;  ///< Scales row offsets when below 256.
    std::int32_t b;  ///< Scales column offsets when a is 256 or more.
};

/// The aspect numbers of a mode: Mode13's (213, 307) draw a circle round on
/// its pixels, 1.2 times as tall as wide; every other mode's are (256, 256).
VGA_DEMOS_API AspectNumbers aspect_numbers(ScreenMode mode);

/// Draws the outline of the circle around the centre in the colour (-1: the
/// mode's default foreground) and leaves the centre as current_point. Stops
/// with error 5 in text mode, for a colour below -1 or a radius with its sign
/// bit set, with error 6 for a radius that rounds to 32768 or more.
VGA_DEMOS_API void draw_circle(Screen& screen, std::int16_t centre_x, std::int16_t centre_y, float radius, std::int16_t colour);

/// The same with the centre given as reals, each rounded to nearest, ties to
/// even; a coordinate that rounds outside the 16-bit range stops with error 6.
VGA_DEMOS_API void draw_circle(Screen& screen, float centre_x, float centre_y, float radius, std::int16_t colour);

}  // namespace screen
