/*
 * Writes screenshots into a fresh temporary folder and reads them back as indexed PNGs. Pixels and
 * palette entries are set through the screen's own calls and ports, then compared with the size,
 * bit depth, indices, palette and pixel aspect found in the file. Other tests cover failing
 * targets and overwriting, and count the folder's entries to show that no pending file stays
 * behind.
 */
#include "screen/capture/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "screen/testing/fake_clock.h"
#include "screen/testing/png_reader.h"

namespace screen {
namespace {

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path made = std::filesystem::temp_directory_path() /
                                           ("screenshot_test." + std::to_string(std::random_device{}()));
        // create_directory returns false for a folder that already exists, so a clash of random
        // names fails the test instead of sharing files.
        ASSERT_TRUE(std::filesystem::create_directory(made));
        directory = made.string();
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string directory;
    // Must stay above the screen: members are built in order of declaration, and the screen's
    // constructor takes this clock.
    testing::FakeClock clock;
    Screen screen{clock, ConsoleSettings{}};
};

TEST_F(ScreenshotTest, Mode13IsAn8BitIndexedPictureWithTheWholePalette) {
    screen.set_mode(ScreenMode::Mode13);
    screen.set_pixel(0, 0, 200);
    screen.set_pixel(319, 199, 7);
    screen.port_out(dac_write_index_port, 200);
    // Red, green and blue in 6 bits, 0 to 63, which the file holds as 0 to 255. 63 becomes 255, 1
    // becomes 4, and 32 lies at about 129.5, read back as 130.
    for (std::uint8_t v : {63, 32, 1}) screen.port_out(dac_data_port, v);
    const std::string path = directory + "/shot.png";
    ASSERT_EQ(write_screenshot(screen, path), "");

    const testing::IndexedImage image = testing::read_indexed_png(path);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 320U);
    EXPECT_EQ(image.height, 200U);
    EXPECT_EQ(image.bit_depth, 8);
    ASSERT_EQ(image.palette.size(), 256U);
    EXPECT_EQ(image.at(0, 0), 200);
    EXPECT_EQ(image.at(319, 199), 7);
    EXPECT_EQ(image.at(1, 0), 0);
    EXPECT_EQ(image.palette[200].red, 255);
    EXPECT_EQ(image.palette[200].green, 130);
    EXPECT_EQ(image.palette[200].blue, 4);
    // Entry 1 was never written here, so this is the colour the mode itself sets.
    EXPECT_EQ(image.palette[1].blue, 170);  // 42 of 63
    // Pixels 1.2 times as tall as wide.
    EXPECT_EQ(image.x_per_unit * 5, image.y_per_unit * 6);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1);
}

TEST_F(ScreenshotTest, Mode11IsTwoEntriesZeroThenFifteen) {
    screen.set_mode(ScreenMode::Mode11);
    // Pixel 9 lies in the second byte of its row, 9 / 8 = 1, at bit 0x80 >> 1 = 0x40, so a wrong
    // packing order would move it.
    screen.set_pixel(9, 0, 1);
    screen.set_pixel(639, 479, 1);
    screen.port_out(dac_write_index_port, 15);
    for (std::uint8_t v : {10, 20, 30}) screen.port_out(dac_data_port, v);
    const std::string path = directory + "/shot.png";
    ASSERT_EQ(write_screenshot(screen, path), "");

    const testing::IndexedImage image = testing::read_indexed_png(path);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 640U);
    EXPECT_EQ(image.height, 480U);
    ASSERT_EQ(image.palette.size(), 2U);
    EXPECT_EQ(image.palette[0].red, 0);
    // The colour set at palette entry 15 must arrive as index 1 of the file's two-entry palette.
    EXPECT_EQ(image.palette[1].red, eight_bit_component(10));
    EXPECT_EQ(image.palette[1].blue, eight_bit_component(30));
    int lit = 0;
    // Each index is 0 or 1, so the sum counts the lit pixels: exactly the two that were set, and
    // no stray bits.
    for (std::uint8_t index : image.indices) lit += index;
    EXPECT_EQ(lit, 2);
    EXPECT_EQ(image.at(9, 0), 1);
    EXPECT_EQ(image.at(639, 479), 1);
    EXPECT_EQ(image.x_per_unit, image.y_per_unit);
}

TEST_F(ScreenshotTest, FailureIsReportedAndLeavesNoFile) {
    screen.set_mode(ScreenMode::Mode13);
    EXPECT_NE(write_screenshot(screen, directory + "/missing/shot.png"), "");
    // With a plain file where a folder is expected, the pending file cannot be created beside the
    // target.
    std::ofstream(directory + "/file") << "a file, not a folder";
    EXPECT_NE(write_screenshot(screen, directory + "/file/shot.png"), "");
    std::filesystem::remove(directory + "/file");
#ifndef _WIN32
    // Linux's /proc takes no new files, even from root, so this fails whatever the user's rights.
    EXPECT_NE(write_screenshot(screen, "/proc/shot.png"), "");
#endif
    // A new screen is still in text mode, which is refused before a pending file is made.
    Screen text(clock, ConsoleSettings{});
    EXPECT_NE(write_screenshot(text, directory + "/text.png"), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 0);
}

TEST_F(ScreenshotTest, ReplacesAnExistingFileWhole) {
    const std::string path = directory + "/shot.png";
    screen.set_mode(ScreenMode::Mode11);
    ASSERT_EQ(write_screenshot(screen, path), "");
    screen.set_mode(ScreenMode::Mode13);
    ASSERT_EQ(write_screenshot(screen, path), "");
    // The first picture was 640 pixels wide, so a width of 320 shows that the second took its
    // place.
    EXPECT_EQ(testing::read_indexed_png(path).width, 320U);
}

}  // namespace
}  // namespace screen
