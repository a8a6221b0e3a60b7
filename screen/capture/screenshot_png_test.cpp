/*
 * Checks the PNG encoder from two sides: its bytes must equal those write_screenshot puts into a
 * file, and a picture that does not fit its mode must give no bytes. The first test draws on a
 * screen in both graphics modes. The second builds its pictures by hand and ends with two that
 * fit, so that an encoder refusing everything would fail.
 */
#include "screen/capture/screenshot_png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "screen/capture/screenshot.h"
#include "screen/testing/fake_clock.h"

namespace screen {
namespace {

// The page saves the bytes made in memory; the native program writes its
// file: both must be the same PNG.
TEST(ScreenshotPng, TheBytesAreThoseOfTheScreenshotFile) {
    // The random number keeps test runs that share the temporary folder from writing over each
    // other's file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("screenshot_png_test." + std::to_string(std::random_device{}()) + ".png");
    testing::FakeClock clock;
    Screen screen(clock, ConsoleSettings{});
    for (const ScreenMode mode : {ScreenMode::Mode13, ScreenMode::Mode11}) {
        screen.set_mode(mode);
        screen.set_pixel(3, 2, 1);
        // Entry 15 is in both palettes, as one of Mode13's 256 and as the second of Mode11's two,
        // so the changed colour reaches both files.
        screen.port_out(dac_write_index_port, 15);
        for (std::uint8_t v : {1, 33, 62}) screen.port_out(dac_data_port, v);
        ASSERT_EQ(write_screenshot(screen, file.string()), "");
        std::ifstream written(file, std::ios::binary);
        const std::vector<std::uint8_t> file_bytes{std::istreambuf_iterator<char>(written), {}};
        // Closed before the removal, because Windows does not delete a file that is still open
        // this way.
        written.close();
        std::filesystem::remove(file);
        const std::vector<std::uint8_t> bytes = encode_screenshot(take_screenshot_picture(screen));
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, file_bytes) << "mode " << static_cast<int>(mode);
    }
}

// A picture that does not fit its mode makes no file rather than a wrong one.
TEST(ScreenshotPng, APictureThatDoesNotFitItsModeMakesNoFile) {
    // The pixels are all zero, since only the sizes decide here: 64,000 for Mode13 and 307,200 for
    // Mode11.
    const std::vector<std::uint8_t> mode13_pixels(320 * 200), mode11_pixels(640 * 480);
    const std::vector<Rgb> two_entries(2), all_entries(256);
    const struct {
        const char* name;
        ScreenshotPicture picture;
    } cases[] = {
        {"text mode", {ScreenMode::TextMode, {}, {}}},
        {"Mode13 with two entries", {ScreenMode::Mode13, mode13_pixels, two_entries}},
        {"Mode11 with 256 entries", {ScreenMode::Mode11, mode11_pixels, all_entries}},
        {"Mode13 a pixel short", {ScreenMode::Mode13, std::vector<std::uint8_t>(320 * 200 - 1), all_entries}},
        {"Mode11 with Mode13's pixels", {ScreenMode::Mode11, mode13_pixels, two_entries}},
    };
    for (const auto& c : cases) EXPECT_TRUE(encode_screenshot(c.picture).empty()) << c.name;
    EXPECT_FALSE(encode_screenshot({ScreenMode::Mode13, mode13_pixels, all_entries}).empty());
    EXPECT_FALSE(encode_screenshot({ScreenMode::Mode11, mode11_pixels, two_entries}).empty());
}

}  // namespace
}  // namespace screen
