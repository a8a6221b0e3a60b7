// A build without the window output: a requested window is a start-up
// failure that says why, and a display alone does not make the programs
// try one.
#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace {

TEST(NoWindowOutput, ARequestedWindowFailsAtStartAndADisplayIsPassedOver) {
    e2e::ProcessOptions requested;
    requested.environment = {{"SCREEN_OUTPUT", "window"}, {"DISPLAY", ":65000"}};
    const e2e::ProcessResult failed = e2e::run_process(e2e::program_path("orbelune"), requested);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "\r\nError during run-time initialization\r\n");
    EXPECT_NE(failed.err.find("no window output"), std::string::npos) << failed.err;

    e2e::ProcessOptions unset;
    unset.environment = {{"DISPLAY", ":65000"}, {"SCREEN_FRAMES", "3"}};
    const e2e::ProcessResult headless = e2e::run_process(e2e::program_path("orbelune"), unset);
    EXPECT_EQ(headless.status, 0) << headless.err;
    EXPECT_EQ(headless.out, "");
    EXPECT_EQ(headless.err, "");
}

}  // namespace
