/*
 * Checks the exact bytes of the failure texts and when the error stop waits. The text builders are
 * compared directly; report_error_stop writes into a pipe that is read back, with a fake clock
 * that counts its sleeps, so a test can tell whether the pause was taken.
 */
#include "screen/error_report.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "vga_demos/screen.h"
#include "screen/testing/fake_clock.h"
#include "screen/platform/test_pipe.h"

namespace screen {
namespace {

// What a report writes, read back through a pipe.
class Captured {
public:
    Captured() { EXPECT_TRUE(pipe_.ok()); }
    int fd() const { return pipe_.write_fd(); }
    std::string text() { return pipe_.read_all(); }

private:
    testing::TestPipe pipe_;
};

TEST(ErrorStop, WritesTheMessageLineWithModuleAndLocation) {
    const RunTimeError error{5, 0x0001A2F4};
    EXPECT_EQ(error_stop_text(error, "ORBELUNE"),
              "\r\nIllegal function call in module ORBELUNE at address 0001:A2F4\r\n");
    EXPECT_EQ(error_stop_text({6, 0xBEEF}, "QUELLMAR"), "\r\nOverflow in module QUELLMAR at address 0000:BEEF\r\n");
    EXPECT_EQ(error_stop_text({11, 0x12345678}, "DRAVENTO"),
              "\r\nDivision by zero in module DRAVENTO at address 1234:5678\r\n");
}

TEST(ErrorStop, RedirectedRunWritesOnlyTheLineAndDoesNotWait) {
    testing::FakeClock clock;
    // Exactly one of the two streams is a console in each round, so either redirection alone must
    // suppress the prompt.
    for (const ConsoleSettings console : {ConsoleSettings{false, true}, ConsoleSettings{true, false}}) {
        Screen screen(clock, console);
        Captured out;
        report_error_stop(screen, out.fd(), {6, 0x10}, "ORBELUNE");
        EXPECT_EQ(out.text(), "\r\nOverflow in module ORBELUNE at address 0000:0010\r\n");
        EXPECT_EQ(clock.sleeps(), 0);
    }
}

TEST(ErrorStop, ConsolePromptsDiscardsWaitingKeysAndWaitsForANewOne) {
    testing::FakeClock clock;
    Screen screen(clock, ConsoleSettings{true, true});
    screen.keyboard().push({'a', 0x1E});  // typed before the stop: discarded
    Captured out;
    // The report blocks this thread, so the key has to come from another one. It must arrive after
    // the report has emptied the keyboard, or it would be discarded as well and the wait would go
    // on; the 50 ms serve that order.
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        screen.keyboard().push({'b', 0x30});
    });
    report_error_stop(screen, out.fd(), {5, 0x20}, "ORBELUNE");
    typist.join();
    EXPECT_EQ(out.text(),
              "\r\nIllegal function call in module ORBELUNE at address 0000:0020\r\n"
              "\r\nHit any key to return to system\r\n");
    EXPECT_EQ(clock.sleeps(), 1);  // the brief pause
    // Nothing is left: the first key was cleared and the second was taken by the wait.
    EXPECT_FALSE(screen.keyboard().pop());
}

TEST(ErrorStop, CapturedLocationOfACallHasTheNineCharacterForm) {
    try {
        error_stop(overflow_error);
    } catch (const RunTimeError& error) {
        const std::string line = error_stop_text(error, "QUELLMAR");
        // The address is not known beforehand, so only its form is checked; regex_match must cover
        // the whole string, CR LF included.
        EXPECT_TRUE(std::regex_match(line, std::regex("\r\nOverflow in module QUELLMAR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
            << line;
        EXPECT_NE(error.location, 0U);
    }
}

TEST(FatalTexts, IntegerDivideAndStartupFailures) {
    EXPECT_EQ(integer_divide_text(), "\r\nrun-time error R6003\r\n- integer divide by 0\r\n");
    EXPECT_EQ(startup_failure_text(initialization_failure), "\r\nError during run-time initialization\r\n");
    EXPECT_EQ(startup_failure_text(out_of_memory), "\r\nOut of memory\r\n");
}

}  // namespace
}  // namespace screen
