/*
 * Keeps a record of the terminal state to undo, and undoes it when a fatal signal arrives. Normal
 * code stores a descriptor when it takes the modes or the screen and stores -1 when it has given
 * them back. The handler claims each descriptor by exchanging it for -1, restores what it names,
 * then reinstates the previous signal action and raises the signal again.
 */
#include "screen/output/terminal_restore.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace screen::terminal_restore {
namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction previous_actions[std::size(fatal_signals)];

// Written before the flags that publish them, read by the handler after.
termios saved_modes;
std::atomic<int> modes_fd{-1};
std::atomic<int> screen_fd{-1};

// A lock could hang the handler if the signal interrupted the thread holding it.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these");

void on_fatal_signal(int signal_number) {
    give_back_now();
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i) {
        if (fatal_signals[i] == signal_number) sigaction(signal_number, &previous_actions[i], nullptr);
    }
    // Delivered when the handler returns, to the previous handler or the
    // default action; a fault that repeats on return does the same.
    raise(signal_number);
}

}  // namespace

const char leave_screen_bytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void modes_taken(int fd, const termios& saved) {
    saved_modes = saved;
    modes_fd.store(fd);
}

void modes_given_back() { modes_fd.store(-1); }

void screen_taken(int fd) { screen_fd.store(fd); }

void screen_given_back() { screen_fd.store(-1); }

void install_fatal_signal_handlers() {
    static std::once_flag installed;
    // A second installation would save on_fatal_signal as its own previous action, and the raised
    // signal would then come back to it endlessly.
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(fatal_signals); ++i) {
            sigaction(fatal_signals[i], &action, &previous_actions[i]);
        }
    });
}

void give_back_screen_now() {
    // The exchange lets only one caller write the bytes, even if another fatal signal interrupts
    // this one.
    const int fd = screen_fd.exchange(-1);
    if (fd < 0) return;
    std::size_t written = 0;
    // The array's size includes its terminating zero, which is not sent.
    while (written < sizeof leave_screen_bytes - 1) {
        const ssize_t wrote = write(fd, leave_screen_bytes + written, sizeof leave_screen_bytes - 1 - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // the terminal is gone
        written += static_cast<std::size_t>(wrote);
    }
}

void give_back_now() {
    give_back_screen_now();
    if (const int fd = modes_fd.exchange(-1); fd >= 0) tcsetattr(fd, TCSANOW, &saved_modes);
}

}  // namespace screen::terminal_restore
