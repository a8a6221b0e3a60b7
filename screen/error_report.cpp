/*
 * Builds the messages of a failed run as strings and writes them to a file descriptor.
 * report_body_end picks the message for the way a body ended, and only the error stop goes on to
 * prompt and wait for a key. The text builders touch neither screen nor descriptor, so their exact
 * bytes can be compared without a run.
 */
#include "screen/error_report.h"

#include <cstdio>

#include "screen/platform/platform.h"
#include "vga_demos/screen.h"

namespace screen {
namespace {

constexpr const char* crlf = "\r\n";
// The prompt waits this long before it empties the keyboard, so that the
// key that caused the trouble does not also answer it.
constexpr std::int64_t prompt_pause_ns = 250'000'000;

}  // namespace

const char* error_message(std::uint8_t error_number) {
    switch (error_number) {
        case illegal_function_call: return "Illegal function call";
        case overflow_error: return "Overflow";
        case division_by_zero: return "Division by zero";
        default: return "Unprintable error";
    }
}

std::string error_stop_text(const RunTimeError& error, const char* module_name) {
    // Nine characters and the terminating null fill the ten bytes exactly. The masks keep each
    // half to four hex digits: 0x0001A2F4 gives 0001 and A2F4.
    char location[10];
    std::snprintf(location, sizeof location, "%04X:%04X", error.location >> 16 & 0xFFFF, error.location & 0xFFFF);
    return std::string(crlf) + error_message(error.error_number) + " in " + "module " + module_name +
           " at address " + location + crlf;
}

void report_error_stop(Screen& screen, int out_fd, const RunTimeError& error, const char* module_name) {
    write_all(out_fd, error_stop_text(error, module_name));
    const ConsoleSettings& console = screen.console();
    // The prompt needs both streams: with either one redirected, the report is over after the
    // message line.
    if (!console.stdin_is_console || !console.stdout_is_console) return;

    write_all(out_fd, std::string(crlf) + "Hit any key to return to system");
    Clock& clock = screen.clock();
    clock.sleep_until_ns(clock.now_ns() + prompt_pause_ns);
    screen.keyboard().clear();
    // The wait is cut into slices of 100 ms so that a close request also ends it, with no key
    // pressed.
    while (!screen.close_requested() && !screen.keyboard().wait_pop(std::chrono::milliseconds(100))) {
    }
    write_all(out_fd, crlf);
}

std::string integer_divide_text() {
    return std::string(crlf) + "run-time error " + "R6003" + crlf + "- integer divide by 0" + crlf;
}

std::string startup_failure_text(const char* message) { return std::string(crlf) + message + crlf; }

void write_all(int fd, const std::string& bytes) { platform::write_all(fd, bytes); }

void report_body_end(Screen& screen, int out_fd, const BodyEnd& end, const char* module_name) {
    if (end.error_stop) {
        report_error_stop(screen, out_fd, *end.error_stop, module_name);
    } else if (end.integer_divide) {
        write_all(out_fd, integer_divide_text());
    }
}

int report_startup_failure(const char* message, const std::string& reason) {
    if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
    write_all(platform::standard_output, startup_failure_text(message));
    return 1;
}

}  // namespace screen
