// How a run that fails ends: the exact bytes on standard output, the exit
// status, the screenshot of the picture as it stood; and what a run takes
// over from its parent: closed standard descriptors, ignored signals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Descriptors 0, 1 and 2 that the parent closed are the null device when
// the program runs, not the first files the frame opens.
TEST(StartRun, ClosedStandardDescriptorsAreOpenedOnTheNullDevice) {
    char pattern[] = "/tmp/start_run.XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::string report = directory + "/descriptors";
    const struct {
        std::vector<int> closed;
        const char* kinds;
    } cases[] = {
        {{0}, "0:null 1:pipe 2:pipe"},
        {{1}, "0:pipe 1:null 2:pipe"},
        {{2}, "0:pipe 1:pipe 2:null"},
        {{0, 1, 2}, "0:null 1:null 2:null"},
    };
    for (const auto& c : cases) {
        e2e::ProcessOptions options;
        options.arguments = {"report-descriptors", report};
        options.environment = {{"SCREEN_OUTPUT", "none"}};
        options.stdin_kind = e2e::Stdin::bytes;
        options.closed_descriptors = c.closed;
        const e2e::ProcessResult result = e2e::run_process(e2e::probe_path("stop_probe"), options);
        EXPECT_EQ(result.status, 0) << c.kinds;
        std::ifstream in(report);
        std::string kinds;
        std::getline(in, kinds);
        EXPECT_EQ(kinds, c.kinds);
        std::filesystem::remove(report);
    }
    std::filesystem::remove_all(directory);
}

// A closed standard input ends the run as an empty one does, at the first
// key poll.
TEST(StartRun, AClosedStandardInputEndsTheRunAsAnEmptyOneDoes) {
    for (const char* program : {"quellmar", "dravento", "orbelune"}) {
        e2e::ProcessOptions options;
        options.environment = {{"SCREEN_OUTPUT", "none"}};
        options.closed_descriptors = {0};
        options.timeout_s = 10;
        const e2e::ProcessResult result = e2e::run_process(e2e::program_path(program), options);
        EXPECT_FALSE(result.timed_out) << program;
        EXPECT_EQ(result.status, 0) << program << ": " << result.err;
        EXPECT_EQ(result.out, "") << program;
    }
}

// SIGINT, SIGTERM and SIGHUP end a run with 128 + the signal, unless the
// parent set them to be ignored (nohup): then the run goes on to its end.
TEST(StartRun, HostSignalsThatTheParentIgnoresStayIgnored) {
    const struct {
        int signal_number;
        bool ignored;
        int status;
    } cases[] = {
        {SIGHUP, true, 0},
        {SIGINT, true, 0},
        {SIGTERM, true, 0},
        {SIGQUIT, true, 0},
        {SIGUSR1, true, 0},
        {SIGTSTP, true, 0},
        {SIGHUP, false, 128 + SIGHUP},
        {SIGUSR1, false, 128 + SIGUSR1},
    };
    for (const auto& c : cases) {
        e2e::ProcessOptions options;
        // About 1.5 s of refreshes; the signal comes after a third of them.
        options.environment = {{"SCREEN_OUTPUT", "none"}, {"SCREEN_FRAMES", "105"}};
        options.stdin_kind = e2e::Stdin::open_pipe;
        options.signal_number = c.signal_number;
        options.signal_after_s = 0.5;
        if (c.ignored) options.ignored_signals = {c.signal_number};
        options.timeout_s = 20;
        const e2e::ProcessResult result = e2e::run_process(e2e::program_path("orbelune"), options);
        EXPECT_EQ(result.status, c.status) << strsignal(c.signal_number) << (c.ignored ? ", ignored" : "");
        EXPECT_FALSE(result.timed_out);
    }
}

TEST(StopRun, ANormalEndWritesNothing) {
    const e2e::ProcessResult result = run_probe("none");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

}  // namespace
