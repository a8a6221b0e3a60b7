#include "screen/scaling/sharp_bilinear.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "screen/testing/sharp_bilinear_reference.h"

namespace screen {
namespace {

// Scales a random picture of random colours and compares it with the
// reference: equal where one source pixel alone is shown, within one step
// per channel for each direction in which two are blended; the bytes past
// each row untouched.
void expect_like_reference(PixelSize source, PixelSize area) {
    // Seeding from the sizes gives each case its own picture, the same on every run.
    std::mt19937 random(static_cast<unsigned>(source.width * 7919 + area.width * 31 + area.height));
    std::uint32_t colours[256];
    for (std::uint32_t& colour : colours) colour = random() & 0xFFFFFFU;
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(source.width * source.height));
    for (std::uint8_t& entry : entries) entry = static_cast<std::uint8_t>(random());
    std::vector<std::uint32_t> picture(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) picture[i] = colours[entries[i]];

    constexpr std::uint32_t untouched = 0xDEADBEEF;
    // Three spare pixels end each row, so a write past the area lands on the marker value: for an
    // area 1280 wide, rows are 1283 pixels or 5132 bytes apart.
    const int pitch_pixels = area.width + 3;
    std::vector<std::uint32_t> target(static_cast<std::size_t>(pitch_pixels * area.height), untouched);
    SharpBilinearScaler scaler(source, area);
    scaler.scale(entries.data(), colours, target.data(), static_cast<std::size_t>(pitch_pixels) * 4);

    const testing::ReferenceScaling expected =
        testing::reference_sharp_bilinear(picture, source.width, source.height, area.width, area.height);
    int mismatches = 0;
    // The limit is tested between rows, so a bad row is still finished and may report more than
    // five pixels; the rows after it are then skipped.
    for (int y = 0; y < area.height && mismatches < 5; ++y) {
        for (int x = 0; x < pitch_pixels; ++x) {
            const std::uint32_t got = target[static_cast<std::size_t>(y * pitch_pixels + x)];
            if (x >= area.width) {
                EXPECT_EQ(got, untouched) << "past the row at " << x << ", " << y;
                continue;
            }
            const std::uint32_t want = expected.at(x, y);
            const int tolerance = expected.blends_at(x, y);
            for (int shift : {0, 8, 16}) {
                // The channels become signed before the subtraction, as an unsigned difference
                // below zero would wrap to a huge value. The break leaves the channel loop, so a
                // pixel is reported once however many channels differ.
                if (std::abs(static_cast<int>(got >> shift & 255) - static_cast<int>(want >> shift & 255)) > tolerance) {
                    ADD_FAILURE() << std::hex << got << " for " << want << " at " << std::dec << x << ", " << y;
                    ++mismatches;
                    break;
                }
            }
        }
    }
}

// The scaler's arithmetic pixel by pixel, as its first version did it: the
// output pixel's sample along each axis in exact fractions, the weight of
// the second pixel in 256ths rounded to nearest, the columns blended in
// two-channel words, then the rows channel by channel. Faster ways of
// drawing must give these very bytes.
struct ExactTap {
    int first;
    std::uint32_t weight;
};

ExactTap exact_tap(int i, int source, int area) {
    const std::int64_t factor = std::max(1, area / source);
    const std::int64_t upscaled = source * factor;
    const std::int64_t numerator = (2 * i + 1) * upscaled - area;
    const std::int64_t denominator = 2 * static_cast<std::int64_t>(area);
    std::int64_t whole = numerator <= 0 ? 0 : numerator / denominator;
    std::int64_t remainder = numerator <= 0 ? 0 : numerator % denominator;
    if (whole >= upscaled - 1) {
        whole = upscaled - 1;
        remainder = 0;
    }
    const auto first = static_cast<int>(whole / factor);
    const auto weight = static_cast<std::uint32_t>((remainder * 256 + area) / denominator);
    if (remainder == 0 || (whole + 1) / factor == first || weight == 0) return {first, 0};
    if (weight == 256) return {first + 1, 0};
    return {first, weight};
}

std::vector<std::uint32_t> exact_scaling(const std::vector<std::uint8_t>& entries, const std::uint32_t* colours,
                                         PixelSize source, PixelSize area) {
    const auto across = [&](int x, int y) {
        const ExactTap tap = exact_tap(x, source.width, area.width);
        const std::uint32_t a = colours[entries[static_cast<std::size_t>(y * source.width + tap.first)]];
        if (tap.weight == 0) return a;
        const std::uint32_t b = colours[entries[static_cast<std::size_t>(y * source.width + tap.first + 1)]];
        const std::uint32_t keep = 256 - tap.weight;
        const std::uint32_t even = ((a & 0x00FF00FFU) * keep + (b & 0x00FF00FFU) * tap.weight + 0x00800080U) >> 8;
        const std::uint32_t odd = (a >> 8 & 0x00FF00FFU) * keep + (b >> 8 & 0x00FF00FFU) * tap.weight + 0x00800080U;
        return (even & 0x00FF00FFU) | (odd & 0xFF00FF00U);
    };
    std::vector<std::uint32_t> result(static_cast<std::size_t>(area.width * area.height));
    for (int y = 0; y < area.height; ++y) {
        const ExactTap down = exact_tap(y, source.height, area.height);
        for (int x = 0; x < area.width; ++x) {
            const std::uint32_t upper = across(x, down.first);
            std::uint32_t pixel = upper;
            if (down.weight != 0) {
                const std::uint32_t lower = across(x, down.first + 1);
                pixel = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const std::uint32_t sum = (upper >> shift & 255) * (256 - down.weight) +
                                              (lower >> shift & 255) * down.weight + 128;
                    pixel |= (sum >> 8 & 255) << shift;
                }
            }
            result[static_cast<std::size_t>(y * area.width + x)] = pixel;
        }
    }
    return result;
}

// A random picture of few entries, so that many neighbours are equal, as
// in the programs' pictures, and colours with all four channels in use.
struct RandomPicture {
    std::vector<std::uint8_t> entries;
    std::uint32_t colours[256];
    RandomPicture(PixelSize size, unsigned seed) {
        std::mt19937 random(seed);
        for (std::uint32_t& colour : colours) colour = random();
        entries.resize(static_cast<std::size_t>(size.width * size.height));
        for (std::uint8_t& entry : entries) entry = random() % 3 == 0 ? static_cast<std::uint8_t>(random() % 5) : 0;
    }
};

TEST(SharpBilinearScaler, GivesTheBytesOfItsExactArithmetic) {
    const struct {
        PixelSize source, area;
    } cases[] = {
        {{640, 480}, {1600, 1200}},  // 2.5
        {{640, 480}, {1088, 816}},   // 1.7
        {{640, 480}, {1280, 960}},
        {{640, 480}, {1440, 1080}},  // 2.25
        {{320, 200}, {1600, 1200}},
        {{320, 200}, {1440, 1080}},
        {{320, 200}, {933, 700}},
        {{320, 200}, {1901, 1427}},  // more than six across
        {{320, 200}, {100, 75}},
        {{17, 11}, {101, 75}},
        {{17, 11}, {18, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width) + "x" + std::to_string(c.source.height) + " in " +
                     std::to_string(c.area.width) + "x" + std::to_string(c.area.height));
        const RandomPicture picture(c.source, static_cast<unsigned>(c.area.width));
        std::vector<std::uint32_t> target(static_cast<std::size_t>(c.area.width * c.area.height));
        SharpBilinearScaler scaler(c.source, c.area);
        scaler.scale(picture.entries.data(), picture.colours, target.data(), static_cast<std::size_t>(c.area.width) * 4);
        EXPECT_EQ(target, exact_scaling(picture.entries, picture.colours, c.source, c.area));
    }
}

// Every width from one pixel to past six times the picture's, on pictures
// one row high: each way the columns can fall.
TEST(SharpBilinearScaler, GivesTheBytesOfItsExactArithmeticAtEveryWidth) {
    for (const int source_width : {320, 640, 17}) {
        const PixelSize source{source_width, 1};
        const RandomPicture picture(source, static_cast<unsigned>(source_width));
        for (int width = 1; width <= 7 * source_width && width <= 2600; ++width) {
            const PixelSize area{width, 1};
            std::vector<std::uint32_t> target(static_cast<std::size_t>(width));
            SharpBilinearScaler(source, area).scale(picture.entries.data(), picture.colours, target.data(),
                                                    static_cast<std::size_t>(width) * 4);
            ASSERT_EQ(target, exact_scaling(picture.entries, picture.colours, source, area))
                << source_width << " in " << width;
        }
    }
}

TEST(SharpBilinearScaler, MatchesTheReferenceScaling) {
    // The ratios choose the path: 320 to 1280 is 4 across but 200 to 960 is 4.8 down, 1440 by 1080
    // gives 4.5 and 5.4, and 100 by 75 shrinks in both directions.
    const struct {
        PixelSize source, area;
    } cases[] = {
        {{320, 200}, {1280, 960}},  // whole columns, blended rows
        {{320, 200}, {960, 720}},
        {{320, 200}, {1440, 1080}},
        {{320, 200}, {1600, 1200}},  // five across
        {{320, 200}, {933, 700}},  // blended columns and rows
        {{640, 480}, {1280, 960}},  // whole multiples: nothing blended
        {{640, 480}, {320, 240}},   // a window smaller than the picture
        {{320, 200}, {100, 75}},
        {{320, 200}, {320, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width) + "x" + std::to_string(c.source.height) + " in " +
                     std::to_string(c.area.width) + "x" + std::to_string(c.area.height));
        expect_like_reference(c.source, c.area);
    }
}

// Drawing only what shows a changed box leaves the area as a whole new
// scaling would: the box's neighbours blended into it are redrawn too, and
// no more than the box's share of the area is touched.
TEST(SharpBilinearScaler, RedrawingAChangedBoxEqualsScalingAnew) {
    const struct {
        PixelSize source, area;
        PixelRect box;
    } cases[] = {
        {{320, 200}, {1280, 960}, {150, 30, 20, 100}},
        {{320, 200}, {933, 700}, {0, 0, 1, 1}},
        {{320, 200}, {933, 700}, {319, 199, 1, 1}},
        {{640, 480}, {1280, 960}, {10, 400, 300, 80}},
        {{640, 480}, {1600, 1200}, {77, 12, 562, 366}},  // 2.5: blended columns and rows
        {{640, 480}, {1088, 816}, {639, 0, 1, 480}},      // 1.7
        {{17, 11}, {101, 75}, {3, 4, 5, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.area.width) + "x" + std::to_string(c.area.height) + " box at " +
                     std::to_string(c.box.x) + ", " + std::to_string(c.box.y));
        std::mt19937 random(3);
        std::uint32_t colours[256];
        for (std::uint32_t& colour : colours) colour = random() & 0xFFFFFFU;
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(c.source.width * c.source.height));
        for (std::uint8_t& entry : entries) entry = static_cast<std::uint8_t>(random());
        const std::size_t pitch = static_cast<std::size_t>(c.area.width) * 4;
        std::vector<std::uint32_t> redrawn(static_cast<std::size_t>(c.area.width * c.area.height));
        SharpBilinearScaler scaler(c.source, c.area);
        scaler.scale(entries.data(), colours, redrawn.data(), pitch);

        for (int y = c.box.y; y < c.box.y + c.box.height; ++y) {
            for (int x = c.box.x; x < c.box.x + c.box.width; ++x) {
                entries[static_cast<std::size_t>(y * c.source.width + x)] ^= 0x5A;
            }
        }
        const PixelRect drawn = scaler.scale(entries.data(), colours, redrawn.data(), pitch, c.box);
        std::vector<std::uint32_t> anew(redrawn.size());
        SharpBilinearScaler(c.source, c.area).scale(entries.data(), colours, anew.data(), pitch);
        EXPECT_EQ(redrawn, anew);
        EXPECT_LE(static_cast<double>(drawn.width) / c.area.width,
                  static_cast<double>(c.box.width + 2) / c.source.width);
        EXPECT_LE(static_cast<double>(drawn.height) / c.area.height,
                  static_cast<double>(c.box.height + 2) / c.source.height);
    }
}

// Drawing only the changed runs of each row leaves exactly what a whole new
// scaling would, and the rectangle it returns holds every pixel that
// changed: sparse changes far apart, as moving points make them, dense ones
// whose runs meet those of the rows next to them, a solid
// block, the picture's corners and edges, and a change in every entry.
TEST(SharpBilinearScaler, DrawingTheChangedRunsEqualsScalingAnew) {
    enum class Change { scattered, dense, block, corners, everything, nothing };
    const struct {
        PixelSize source, area;
        Change change;
    } cases[] = {
        {{640, 480}, {1600, 1200}, Change::scattered},  // 2.5: each row is also shown alone
        {{640, 480}, {1600, 1200}, Change::dense},
        {{640, 480}, {1600, 1200}, Change::corners},
        {{640, 480}, {1088, 816}, Change::scattered},  // 1.7: not every row is
        {{640, 480}, {1088, 816}, Change::dense},
        {{640, 480}, {1280, 960}, Change::scattered},  // whole multiples
        {{640, 480}, {1280, 960}, Change::block},
        {{320, 200}, {1600, 1200}, Change::scattered},  // five across, six down
        {{320, 200}, {933, 700}, Change::block},
        {{320, 200}, {933, 700}, Change::everything},
        {{320, 200}, {1440, 1080}, Change::corners},  // 4.5 across, 5.4 down
        {{320, 200}, {100, 75}, Change::scattered},    // smaller than the picture
        {{17, 11}, {101, 75}, Change::scattered},
        {{17, 11}, {101, 75}, Change::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width) + "x" + std::to_string(c.source.height) + " in " +
                     std::to_string(c.area.width) + "x" + std::to_string(c.area.height) + ", change " +
                     std::to_string(static_cast<int>(c.change)));
        std::mt19937 random(static_cast<unsigned>(c.area.width * 13 + static_cast<int>(c.change)));
        std::uint32_t colours[256];
        for (std::uint32_t& colour : colours) colour = random() & 0xFFFFFFU;
        const auto at = [&](int x, int y) { return static_cast<std::size_t>(y * c.source.width + x); };
        // Few colours, so that many neighbours are equal, as in the programs.
        std::vector<std::uint8_t> before(static_cast<std::size_t>(c.source.width * c.source.height));
        for (std::uint8_t& entry : before) entry = random() % 4 == 0 ? static_cast<std::uint8_t>(random() % 3) : 0;
        std::vector<std::uint8_t> after = before;
        switch (c.change) {
            case Change::scattered:
                for (int i = 0; i < 300; ++i) after[random() % after.size()] ^= 15;
                break;
            case Change::dense:
                for (int i = 0; i < 6000; ++i) after[random() % after.size()] ^= 15;
                break;
            case Change::block:
                for (int y = c.source.height / 3; y < c.source.height / 2; ++y) {
                    for (int x = c.source.width / 4; x < c.source.width / 2; ++x) after[at(x, y)] = 7;
                }
                break;
            case Change::corners:
                for (const int y : {0, c.source.height - 1}) {
                    for (const int x : {0, 1, c.source.width - 1}) after[at(x, y)] ^= 1;
                }
                break;
            case Change::everything:
                for (std::uint8_t& entry : after) entry ^= 0x80;
                break;
            case Change::nothing: break;
        }
        const int pitch_pixels = c.area.width + 5;
        const std::size_t pitch = static_cast<std::size_t>(pitch_pixels) * 4;
        std::vector<std::uint32_t> old_scaling(static_cast<std::size_t>(pitch_pixels * c.area.height), 0xDEADBEEF);
        SharpBilinearScaler scaler(c.source, c.area);
        scaler.scale(before.data(), colours, old_scaling.data(), pitch);
        std::vector<std::uint32_t> redrawn = old_scaling;
        const PixelRect drawn = scaler.scale_changes(before.data(), after.data(), colours, redrawn.data(), pitch);
        std::vector<std::uint32_t> anew(old_scaling.size(), 0xDEADBEEF);
        SharpBilinearScaler(c.source, c.area).scale(after.data(), colours, anew.data(), pitch);
        EXPECT_EQ(redrawn, anew);
        int outside = 0;
        for (int y = 0; y < c.area.height; ++y) {
            for (int x = 0; x < c.area.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * pitch_pixels + x);
                const bool inside = x >= drawn.x && x < drawn.x + drawn.width && y >= drawn.y && y < drawn.y + drawn.height;
                if (old_scaling[i] != anew[i] && !inside) ++outside;
            }
        }
        EXPECT_EQ(outside, 0) << "changed pixels outside the rectangle drawn";
        if (c.change == Change::nothing) {
            EXPECT_EQ(drawn, (PixelRect{0, 0, 0, 0}));
        }
        if (c.change == Change::corners) {
            EXPECT_EQ(drawn, (PixelRect{0, 0, c.area.width, c.area.height}));
        }
    }
}

TEST(ChangedBox, HoldsEveryChangedEntryAndNoMore) {
    // The box is x, y, width, height. Changes at x 3, 7 and 5 span 3 to 7, so width 5; y 1 to 4
    // gives height 4. In the last case no changed entry lies on the box's top left corner, so the
    // edges must be found independently.
    const struct {
        std::vector<std::pair<int, int>> changed;
        PixelRect box;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{9, 5}}, {9, 5, 1, 1}},
        {{{3, 1}, {7, 4}, {5, 2}}, {3, 1, 5, 4}},
        {{{8, 0}, {0, 5}}, {0, 0, 9, 6}},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> before(10 * 6, 7);
        std::vector<std::uint8_t> after = before;
        for (const auto& [x, y] : c.changed) after[static_cast<std::size_t>(y * 10 + x)] = 8;
        EXPECT_EQ(changed_box(before.data(), after.data(), {10, 6}), c.box) << c.changed.size() << " changed";
    }
}

// Blocks of one colour stay that colour to their edges: only where two
// differ is anything blended.
TEST(SharpBilinearScaler, AnEvenPictureComesOutEven) {
    // The other 255 colours are zero, so a lookup of a wrong entry would darken the result. The
    // target starts at zero too, which makes an undrawn pixel fail as well.
    const std::uint32_t colours[256] = {0x123456};
    const std::vector<std::uint8_t> entries(320 * 200, 0);
    std::vector<std::uint32_t> target(933 * 700);
    SharpBilinearScaler scaler({320, 200}, {933, 700});
    scaler.scale(entries.data(), colours, target.data(), 933 * 4);
    for (const std::uint32_t pixel : target) ASSERT_EQ(pixel, 0x123456U);
}

}  // namespace
}  // namespace screen
