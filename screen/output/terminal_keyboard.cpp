#include "screen/output/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "screen/output/terminal_restore.h"

namespace screen {
namespace {

std::int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

}  // namespace

std::unique_ptr<TerminalKeyboard> TerminalKeyboard::open(int fd) {
    termios saved{};
    if (isatty(fd) != 1 || tcgetattr(fd, &saved) != 0) return nullptr;
    terminal_restore::install_fatal_signal_handlers();
    terminal_restore::modes_taken(fd, saved);
    const termios raw = raw_modes(saved);
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        terminal_restore::modes_given_back();
        return nullptr;
    }
    return std::unique_ptr<TerminalKeyboard>(new TerminalKeyboard(fd, saved));
}

TerminalKeyboard::~TerminalKeyboard() { give_back(); }

void TerminalKeyboard::give_back() {
    if (!taken_) return;
    taken_ = false;
    terminal_restore::modes_given_back();
    tcsetattr(fd_, TCSANOW, &saved_);
}

int TerminalKeyboard::timeout_ms() const {
    const std::optional<std::int64_t> deadline = decoder_.deadline_ns();
    if (!deadline) return -1;
    const std::int64_t wait_ns = std::max<std::int64_t>(0, *deadline - steady_now_ns());
    return static_cast<int>((wait_ns + 999'999) / 1'000'000);
}

void TerminalKeyboard::pump(KeyQueue& keys) {
    if (!taken_) return;
    std::vector<KeyPress> decoded;
    while (open_) {
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, 0) <= 0) break;
        if ((readable.revents & POLLIN) == 0) {
            open_ = false;
            break;
        }
        char bytes[256];
        const ssize_t got = read(fd_, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0 || errno != EAGAIN) open_ = false;
            break;
        }
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), steady_now_ns(), decoded);
    }
    decoder_.expire(steady_now_ns(), decoded);
    for (const KeyPress& key : decoded) keys.push(key);
}

}  // namespace screen
