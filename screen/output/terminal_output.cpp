#include "screen/output/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "screen/output/cell_encoder.h"
#include "screen/output/terminal_restore.h"

namespace screen {
namespace {

constexpr const char* enter_screen_bytes = "\x1b[?1049h\x1b[?25l";
// How long entering or leaving the picture waits for a terminal that reads
// slowly. Leaving then gives the screen back with a blocking write, which
// ends once the terminal reads again.
constexpr int finish_timeout_ms = 2000;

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

std::unique_ptr<TerminalOutput> TerminalOutput::open(std::string& reason) {
    if (isatty(STDOUT_FILENO) != 1) {
        reason = "the terminal output needs standard output to be a terminal";
        return nullptr;
    }
    const int fd = reopen_nonblocking(STDOUT_FILENO);
    if (fd < 0) {
        reason = std::string("cannot open the terminal of standard output: ") + std::strerror(errno);
        return nullptr;
    }
    terminal_restore::install_fatal_signal_handlers();
    return std::unique_ptr<TerminalOutput>(new TerminalOutput(fd, TerminalKeyboard::open(STDIN_FILENO)));
}

TerminalOutput::TerminalOutput(int fd, std::unique_ptr<TerminalKeyboard> keyboard)
    : fd_(fd), keyboard_(std::move(keyboard)) {}

TerminalOutput::~TerminalOutput() {
    close();
    ::close(fd_);
}

void TerminalOutput::enter_graphics(ScreenMode) {
    if (!in_graphics_) {
        finish_pending(finish_deadline());
        pending_ = enter_screen_bytes;
        pending_written_ = 0;
        terminal_restore::screen_taken(STDOUT_FILENO);
        in_graphics_ = true;
    }
    // Another mode has another picture size: draw every cell anew.
    shown_.resize(0, 0);
    write_pending();
}

void TerminalOutput::leave_graphics() {
    if (!in_graphics_) return;
    const auto give_up = finish_deadline();
    finish_pending(give_up);
    pending_ = terminal_restore::leave_screen_bytes;
    pending_written_ = 0;
    if (!finish_pending(give_up)) terminal_restore::give_back_screen_now();
    terminal_restore::screen_given_back();
    in_graphics_ = false;
}

void TerminalOutput::close() {
    leave_graphics();
    if (keyboard_) keyboard_->give_back();
}

bool TerminalOutput::write_pending() {
    while (pending_written_ < pending_.size()) {
        const ssize_t written = write(fd_, pending_.data() + pending_written_, pending_.size() - pending_written_);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) return false;
        if (written <= 0) break;  // the terminal is gone: nothing more can be shown
        pending_written_ += static_cast<std::size_t>(written);
    }
    pending_.clear();
    pending_written_ = 0;
    return true;
}

std::chrono::steady_clock::time_point TerminalOutput::finish_deadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(finish_timeout_ms);
}

bool TerminalOutput::finish_pending(std::chrono::steady_clock::time_point give_up) {
    bool finished = false;
    while (!(finished = write_pending())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd writable{fd_, POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left.count()));
    }
    pending_.clear();
    pending_written_ = 0;
    return finished;
}

void TerminalOutput::present(const Screen& screen) {
    if (!in_graphics_) return;
    // A terminal still busy with the last frame skips this refresh.
    if (!write_pending()) return;

    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return;
    wanted_.resize(size.ws_col, size.ws_row);

    const ScreenMode mode = screen.mode();
    if (mode == ScreenMode::TextMode) return;
    const ModeGeometry geometry = geometry_of(mode);
    entries_.resize(static_cast<std::size_t>(geometry.width * geometry.height));
    screen.shown_entries(mode, entries_.data());
    for (int i = 0; i < 256; ++i) {
        const Rgb rgb = screen.palette_entry(i);
        colours_[i] = {eight_bit_component(rgb.red), eight_bit_component(rgb.green), eight_bit_component(rgb.blue)};
    }
    draw_cells({geometry.width, geometry.height, entries_.data(), &colours_}, fit_picture(size.ws_col, size.ws_row, reported_cell_shape(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel)),
               wanted_);
    encode_changes(shown_, wanted_, pending_);
    std::swap(shown_, wanted_);
    write_pending();
}

void TerminalOutput::pump_input(Screen& screen) {
    if (keyboard_) keyboard_->pump(screen.keyboard());
}

int TerminalOutput::input_fd() const { return keyboard_ ? keyboard_->fd() : -1; }

int TerminalOutput::input_timeout_ms() const { return keyboard_ ? keyboard_->timeout_ms() : -1; }

}  // namespace screen
