// A fault of the program's own code (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS) gives the terminal back what it was given up: its
// input modes and its normal screen, with async-signal-safe calls only and
// waiting at most as long as a normal end does, then lets the signal take
// its course.
#include "screen/platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "screen/platform/platform.h"

namespace screen::platform {

const char leave_screen_bytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

namespace {

constexpr int fault_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
struct sigaction previous_actions[std::size(fault_signals)];
// As long as a normal end waits for a terminal that reads slowly.
constexpr int fault_give_back_ms = 2000;

// Written before the flags that publish them, read by the handlers after.
termios saved_modes;
termios taken_modes;
// The keyboard's terminal while it holds it; while its raw modes are in force.
std::atomic<int> keyboard_fd{-1};
std::atomic<int> modes_fd{-1};
// The screen's own non-blocking descriptor while the alternate screen is up.
std::atomic<int> screen_fd{-1};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers read these");

// A give-back for good (a fault, a second signal, the bound of an end) may
// run on another thread while the main thread writes to the terminal or
// takes its modes again after a continue. Whichever comes first, the other
// keeps off: the main thread's part is marked, the give-back waits for it
// to end and marks the terminal given back, after which the main thread
// neither writes nor takes the modes again. Both flags are sequentially
// consistent, so that the two cannot both miss the other's.
std::atomic<bool> main_thread_in_terminal{false};
std::atomic<bool> given_back_for_good{false};
// Long enough for a part that never blocks; a give-back that interrupted
// that part on its own thread waits this long, then goes on.
constexpr std::int64_t terminal_part_wait_ns = 50'000'000;

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers use these");

// Marks the main thread's part for as long as it lives; taken() is false
// once the terminal has been given back for good, and the part must not
// touch it.
class MainThreadPart {
public:
    MainThreadPart() : taken_(enter()) {}
    ~MainThreadPart() {
        if (taken_) main_thread_in_terminal.store(false);
    }
    MainThreadPart(const MainThreadPart&) = delete;
    MainThreadPart& operator=(const MainThreadPart&) = delete;
    bool taken() const { return taken_; }

private:
    static bool enter() {
        main_thread_in_terminal.store(true);
        if (!given_back_for_good.load()) return true;
        main_thread_in_terminal.store(false);
        return false;
    }
    const bool taken_;
};

// Safe in a signal handler: atomics and nanosleep only.
void wait_for_main_thread_part() {
    const std::int64_t give_up_ns = monotonic_now_ns() + terminal_part_wait_ns;
    while (main_thread_in_terminal.load() && monotonic_now_ns() < give_up_ns) {
        const timespec pause{0, 100'000};
        nanosleep(&pause, nullptr);
    }
}

// Monotonic milliseconds: the clock is read with clock_gettime, which is
// safe in a signal handler.
std::int64_t now_ms() { return monotonic_now_ns() / 1'000'000; }

// Safe in a signal handler: writes and polls only.
void give_back_screen(int timeout_ms) {
    const int fd = screen_fd.exchange(-1);
    if (fd < 0) return;
    const std::int64_t give_up_ms = now_ms() + timeout_ms;
    std::size_t written = 0;
    while (written < sizeof leave_screen_bytes - 1) {
        const ssize_t wrote = write(fd, leave_screen_bytes + written, sizeof leave_screen_bytes - 1 - written);
        if (wrote > 0) {
            written += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote == 0 || errno != EAGAIN) return;  // the terminal is gone
        const std::int64_t left_ms = give_up_ms - now_ms();
        if (left_ms <= 0) return;
        pollfd writable{fd, POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left_ms));
    }
}

void on_fault_signal(int signal_number) {
    give_back_terminal(fault_give_back_ms);
    for (std::size_t i = 0; i < std::size(fault_signals); ++i) {
        if (fault_signals[i] == signal_number) sigaction(signal_number, &previous_actions[i], nullptr);
    }
    // Delivered when the handler returns, to the previous handler or the
    // default action; a fault that repeats on return does the same.
    raise(signal_number);
}

void install_fault_signal_handlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = on_fault_signal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(fault_signals); ++i) {
            sigaction(fault_signals[i], &action, &previous_actions[i]);
            // One the parent ignores (sent by kill, say) stays ignored.
            if (previous_actions[i].sa_handler == SIG_IGN) sigaction(fault_signals[i], &previous_actions[i], nullptr);
        }
    });
}

// Raw input, but output processing kept: lines written to standard error
// still start at the left edge.
termios raw_modes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// A second descriptor of the terminal on fd, with its own file status, so
// that making it non-blocking leaves standard output (and the shell that
// shares it) as it was.
int reopen_nonblocking(int fd) {
    char path[64];
    if (ttyname_r(fd, path, sizeof path) == 0) {
        if (const int opened = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); opened >= 0) return opened;
    }
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

struct RawKeyboard::State {
    int fd;
    termios saved;
    bool taken = true;
};

RawKeyboard::RawKeyboard(std::unique_ptr<State> state) : state_(std::move(state)) {}

RawKeyboard::~RawKeyboard() { give_back(); }

std::unique_ptr<RawKeyboard> RawKeyboard::open(int fd) {
    termios saved{};
    if (isatty(fd) != 1 || tcgetattr(fd, &saved) != 0) return nullptr;
    install_fault_signal_handlers();
    saved_modes = saved;
    taken_modes = raw_modes(saved);
    modes_fd.store(fd);
    if (tcsetattr(fd, TCSANOW, &taken_modes) != 0) {
        modes_fd.store(-1);
        return nullptr;
    }
    keyboard_fd.store(fd);
    return std::unique_ptr<RawKeyboard>(new RawKeyboard(std::make_unique<State>(State{fd, saved})));
}

int RawKeyboard::wait_fd() const { return state_->fd; }

bool RawKeyboard::read_available(KeyboardInput& input) {
    for (;;) {
        pollfd readable{state_->fd, POLLIN, 0};
        if (poll(&readable, 1, 0) <= 0) return true;
        if ((readable.revents & POLLIN) == 0) return false;
        char bytes[256];
        const ssize_t got = read(state_->fd, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 && errno == EAGAIN;
        input.bytes.append(bytes, static_cast<std::size_t>(got));
    }
}

void RawKeyboard::give_back() {
    if (!state_->taken) return;
    state_->taken = false;
    keyboard_fd.store(-1);
    modes_fd.store(-1);
    tcsetattr(state_->fd, TCSANOW, &state_->saved);
}

struct TerminalScreen::State {
    int fd;  // the terminal, opened anew so that only these writes are non-blocking
};

TerminalScreen::TerminalScreen(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminalScreen::~TerminalScreen() {
    screen_given_back();
    close(state_->fd);
}

std::unique_ptr<TerminalScreen> TerminalScreen::open(std::string& reason) {
    if (isatty(STDOUT_FILENO) != 1) {
        reason = "the terminal output needs standard output to be a terminal";
        return nullptr;
    }
    const int fd = reopen_nonblocking(STDOUT_FILENO);
    if (fd < 0) {
        reason = std::string("cannot open the terminal of standard output: ") + std::strerror(errno);
        return nullptr;
    }
    install_fault_signal_handlers();
    return std::unique_ptr<TerminalScreen>(new TerminalScreen(std::make_unique<State>(State{fd})));
}

long TerminalScreen::write_some(std::string_view bytes) {
    const MainThreadPart part;
    if (!part.taken()) return -1;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(state_->fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) break;
        if (written <= 0) return -1;
        done += static_cast<std::size_t>(written);
    }
    return static_cast<long>(done);
}

int TerminalScreen::wait_fd() const { return state_->fd; }

bool TerminalScreen::size(TerminalSize& size) const {
    winsize reported{};
    if (ioctl(state_->fd, TIOCGWINSZ, &reported) != 0 || reported.ws_col == 0 || reported.ws_row == 0) return false;
    size = {reported.ws_col, reported.ws_row, reported.ws_xpixel, reported.ws_ypixel};
    return true;
}

void TerminalScreen::screen_taken() { screen_fd.store(state_->fd); }

void TerminalScreen::screen_given_back() { screen_fd.store(-1); }

void give_back_terminal(int timeout_ms) {
    given_back_for_good.store(true);
    wait_for_main_thread_part();
    give_back_screen(timeout_ms);
    give_back_keyboard_modes();
}

void give_back_keyboard_modes() {
    if (const int fd = modes_fd.exchange(-1); fd >= 0) tcsetattr(fd, TCSANOW, &saved_modes);
}

void take_keyboard_modes_again() {
    const MainThreadPart part;
    const int fd = keyboard_fd.load();
    if (fd < 0 || !part.taken()) return;
    tcsetattr(fd, TCSANOW, &taken_modes);
    modes_fd.store(fd);
}

}  // namespace screen::platform
