// The VGA's power-on palette: sixteen standard colours, sixteen greys, nine
// groups of 24 hues built from a high, a low and three intermediate values,
// and eight blacks.
#include "vga_demos/screen.h"

namespace screen {
namespace {

struct HueGroup {
    std::uint8_t high, low, s1, s2, s3;
};

constexpr HueGroup hue_groups[9] = {
    {63, 0, 16, 31, 47}, {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
    {28, 0, 7, 14, 21},  {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
    {16, 0, 4, 8, 12},   {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15},
};

// The 24 hues of a group walk from blue through magenta, red, yellow, green
// and cyan back towards blue.
constexpr std::array<Rgb, 24> hue_wheel(const HueGroup& g) {
    const std::uint8_t H = g.high, L = g.low, a = g.s1, b = g.s2, c = g.s3;
    return {{{L, L, H}, {a, L, H}, {b, L, H}, {c, L, H}, {H, L, H}, {H, L, c},
             {H, L, b}, {H, L, a}, {H, L, L}, {H, a, L}, {H, b, L}, {H, c, L},
             {H, H, L}, {c, H, L}, {b, H, L}, {a, H, L}, {L, H, L}, {L, H, a},
             {L, H, b}, {L, H, c}, {L, H, H}, {L, c, H}, {L, b, H}, {L, a, H}}};
}

constexpr Palette make_default_palette() {
    Palette palette{};
    constexpr Rgb standard[16] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63},  {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    constexpr std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        palette[i] = standard[i];
        palette[16 + i] = {greys[i], greys[i], greys[i]};
    }
    for (int g = 0; g < 9; ++g) {
        const std::array<Rgb, 24> wheel = hue_wheel(hue_groups[g]);
        for (int i = 0; i < 24; ++i) palette[32 + 24 * g + i] = wheel[i];
    }
    for (int i = 248; i < 256; ++i) palette[i] = {0, 0, 0};
    return palette;
}

}  // namespace

const Palette default_palette = make_default_palette();

}  // namespace screen
