// How a run that fails ends: the exact bytes on standard output, the exit
// status, the screenshot of the picture as it stood.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "screen/testing/png_reader.h"
#include "tests/support/run_process.h"

namespace {

e2e::ProcessResult run_probe(const std::string& how, std::map<std::string, std::string> environment = {}) {
    e2e::ProcessOptions options;
    options.arguments = {how};
    options.environment = std::move(environment);
    options.environment.emplace("SCREEN_OUTPUT", "none");
    return e2e::run_process(e2e::probe_path("stop_probe"), options);
}

TEST(StopRun, ErrorStopsWriteTheirLineAndExitWithTheErrorNumber) {
    struct Case {
        const char* how;
        const char* message;
        int status;
    };
    const Case cases[] = {
        {"text-pixel", "Illegal function call", 5},
        {"overflow", "Overflow", 6},
        {"divide", "Division by zero", 11},
    };
    for (const Case& c : cases) {
        const e2e::ProcessResult result = run_probe(c.how);
        EXPECT_EQ(result.status, c.status) << c.how;
        const std::regex line("\r\n" + std::string(c.message) + " in module STOPPROB at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
        EXPECT_TRUE(std::regex_match(result.out, line)) << c.how << ": " << result.out;
        EXPECT_EQ(result.err, "") << c.how;
    }
}

TEST(StopRun, TheLocationIsTheSameOnEveryRunAndDiffersBetweenCalls) {
    const std::string first = run_probe("overflow").out;
    EXPECT_EQ(run_probe("overflow").out, first);
    std::set<std::string> locations;
    for (const char* how : {"overflow", "graphics-overflow", "text-pixel", "divide"}) {
        const std::string line = run_probe(how).out;
        locations.insert(line.substr(line.size() - 11));
    }
    EXPECT_EQ(locations.size(), 4U) << "two failing calls print one location";
}

TEST(StopRun, IntegerDivisionByZeroEndsWithItsOwnMessageAndStatus255) {
    const e2e::ProcessResult result = run_probe("integer-divide");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n");
}

TEST(StopRun, AnErrorStopInGraphicsStillWritesTheScreenshot) {
    char pattern[] = "/tmp/stop_run.XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::string shot = directory + "/shot.png";
    const e2e::ProcessResult result = run_probe("graphics-overflow", {{"SCREEN_SHOT", shot}});
    EXPECT_EQ(result.status, 6);
    const screen::testing::IndexedImage image = screen::testing::read_indexed_png(shot);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.at(1, 1), 4);
    std::filesystem::remove_all(directory);
}

TEST(StopRun, ANormalEndWritesNothing) {
    const e2e::ProcessResult result = run_probe("none");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

}  // namespace
