// A C program on the C interface: its picture, and each way it ends, whose
// unwinding passes through C frames, with the status and message a C++
// program's end gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "screen/testing/png_reader.h"
#include "tests/support/run_process.h"

namespace {

e2e::ProcessResult run_c_probe(const std::string& how, std::map<std::string, std::string> environment = {}) {
    e2e::ProcessOptions options;
    options.arguments = {how};
    options.environment = std::move(environment);
    options.environment.emplace("SCREEN_OUTPUT", "none");
    options.environment.emplace("SCREEN_CLOCK", "virtual");
    return e2e::run_process(e2e::probe_path("c_probe"), options);
}

TEST(CInterfaceRun, APictureDrawnThroughTheDacIsTheScreenshotAndAKeyEndsTheRun) {
    char pattern[] = "/tmp/c_probe.XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::string shot = directory + "/shot.png";
    const e2e::ProcessResult result = run_c_probe("draw", {{"SCREEN_FRAMES", "2"}, {"SCREEN_SHOT", shot}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const screen::testing::IndexedImage image = screen::testing::read_indexed_png(shot);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.at(0, 10), 1);
    EXPECT_EQ(image.at(319, 10), 1);
    EXPECT_EQ(image.at(5, 20), 200);
    EXPECT_EQ(image.at(5, 21), 0);
    // The circle crosses its centre row left and right of the centre.
    int left = 0, right = 0;
    for (int x = 0; x < 320; ++x) (x < 160 ? left : right) += image.at(x, 100) == 2;
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(image.at(160, 100), 0);
    // Entry 1 as the DAC took it, six bits a component (the top bits of a
    // write dropped), each shown as round(c * 255 / 63).
    ASSERT_EQ(image.palette.size(), 256U);
    EXPECT_EQ(image.palette[1].red, 255);
    EXPECT_EQ(image.palette[1].green, 130);
    EXPECT_EQ(image.palette[1].blue, 20);
    std::filesystem::remove_all(directory);
}

TEST(CInterfaceRun, EndsAndStopsInsideCFramesGiveTheStatusAndMessage) {
    struct Case {
        const char* how;
        const char* message;  // "" for a normal end
        int status;
    };
    const Case cases[] = {
        {"end", "", 0},
        {"return", "", 0},
        {"stop", "Overflow", 6},
        {"round", "Overflow", 6},
        {"mode", "Illegal function call", 5},
        {"text-pixel", "Illegal function call", 5},
        {"radius", "Illegal function call", 5},
    };
    for (const Case& c : cases) {
        const e2e::ProcessResult result = run_c_probe(c.how);
        EXPECT_EQ(result.status, c.status) << c.how;
        if (*c.message == '\0') {
            EXPECT_EQ(result.out, "") << c.how;
        } else {
            const std::regex line("\r\n" + std::string(c.message) +
                                  " in module CPROBE at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
            EXPECT_TRUE(std::regex_match(result.out, line)) << c.how << ": " << result.out;
        }
        EXPECT_EQ(result.err, "") << c.how;
    }
}

// The address an error stop prints is that of the C program's call, so each
// failing call has its own (two calls of one function too), the same on
// every run.
TEST(CInterfaceRun, EachFailingCallOfTheCProgramHasItsOwnLocation) {
    const std::string first = run_c_probe("stop").out;
    EXPECT_EQ(run_c_probe("stop").out, first);
    std::set<std::string> locations;
    for (const char* how : {"stop", "round", "round-elsewhere", "mode", "text-pixel", "radius"}) {
        const std::string line = run_c_probe(how).out;
        ASSERT_GE(line.size(), 11U) << how;
        locations.insert(line.substr(line.size() - 11));
    }
    EXPECT_EQ(locations.size(), 6U) << "two failing calls print one location";
}

}  // namespace
