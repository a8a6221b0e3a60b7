// The fixture of the headless whole-program tests: a private directory for
// the screenshot, and a run of one program with no output and no pacing.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/run_process.h"

namespace e2e {

class HeadlessRun : public ::testing::Test {
protected:
    explicit HeadlessRun(std::string program) : program_(std::move(program)) {}

    void SetUp() override {
        std::string pattern = "/tmp/" + program_ + "_run.XXXXXX";
        directory = mkdtemp(pattern.data());
        shot = directory + "/shot.png";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Settings the options name stay as they are; the others default to no
    // output, unpaced frames and a screenshot in the directory.
    ProcessResult run(ProcessOptions options) {
        options.environment.emplace("SCREEN_OUTPUT", "none");
        options.environment.emplace("SCREEN_PACE", "none");
        options.environment.emplace("SCREEN_SHOT", shot);
        return run_process(program_path(program_), options);
    }

    // A run that ends after the given number of frames, as a run that ends
    // well does: status 0, nothing on standard output.
    void run_frames(int frames) {
        ProcessOptions options;
        options.environment["SCREEN_FRAMES"] = std::to_string(frames);
        const ProcessResult result = run(options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
    }

    std::string directory, shot;

private:
    std::string program_;
};

}  // namespace e2e
