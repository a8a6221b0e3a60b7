#include "screen/output/sharp_bilinear.h"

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
    std::mt19937 random(static_cast<unsigned>(source.width * 7919 + area.width * 31 + area.height));
    std::uint32_t colours[256];
    for (std::uint32_t& colour : colours) colour = random() & 0xFFFFFFU;
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(source.width * source.height));
    for (std::uint8_t& entry : entries) entry = static_cast<std::uint8_t>(random());
    std::vector<std::uint32_t> picture(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) picture[i] = colours[entries[i]];

    constexpr std::uint32_t untouched = 0xDEADBEEF;
    const int pitch_pixels = area.width + 3;
    std::vector<std::uint32_t> target(static_cast<std::size_t>(pitch_pixels * area.height), untouched);
    SharpBilinearScaler scaler(source, area);
    scaler.scale(entries.data(), colours, target.data(), static_cast<std::size_t>(pitch_pixels) * 4);

    const testing::ReferenceScaling expected =
        testing::reference_sharp_bilinear(picture, source.width, source.height, area.width, area.height);
    int mismatches = 0;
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
                if (std::abs(static_cast<int>(got >> shift & 255) - static_cast<int>(want >> shift & 255)) > tolerance) {
                    ADD_FAILURE() << std::hex << got << " for " << want << " at " << std::dec << x << ", " << y;
                    ++mismatches;
                    break;
                }
            }
        }
    }
}

TEST(SharpBilinearScaler, MatchesTheReferenceScaling) {
    const struct {
        PixelSize source, area;
    } cases[] = {
        {{320, 200}, {1280, 960}},  // whole columns, blended rows
        {{320, 200}, {960, 720}},
        {{320, 200}, {1440, 1080}},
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

// Blocks of one colour stay that colour to their edges: only where two
// differ is anything blended.
TEST(SharpBilinearScaler, AnEvenPictureComesOutEven) {
    const std::uint32_t colours[256] = {0x123456};
    const std::vector<std::uint8_t> entries(320 * 200, 0);
    std::vector<std::uint32_t> target(933 * 700);
    SharpBilinearScaler scaler({320, 200}, {933, 700});
    scaler.scale(entries.data(), colours, target.data(), 933 * 4);
    for (const std::uint32_t pixel : target) ASSERT_EQ(pixel, 0x123456U);
}

}  // namespace
}  // namespace screen
