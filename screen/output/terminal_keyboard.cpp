/*
 * Turns terminal input into key pairs: pump reads bytes and console keys, decodes them and fills
 * the queue, while timeout_ms tells how long a caller may wait before pumping again.
 */
#include "screen/output/terminal_keyboard.h"

#include <algorithm>
#include <vector>

#include "screen/output/console_keys.h"
#include "screen/platform/platform.h"

namespace screen {

std::unique_ptr<TerminalKeyboard> TerminalKeyboard::open(int fd) {
    std::unique_ptr<platform::RawKeyboard> raw = platform::RawKeyboard::open(fd);
    if (!raw) return nullptr;
    return std::unique_ptr<TerminalKeyboard>(new TerminalKeyboard(std::move(raw)));
}

void TerminalKeyboard::give_back() {
    if (!taken_) return;
    taken_ = false;
    raw_->give_back();
}

int TerminalKeyboard::timeout_ms() const {
    const std::optional<std::int64_t> deadline = decoder_.deadline_ns();
    // -1 means that no decoder deadline is pending.
    if (!deadline) return -1;
    const std::int64_t wait_ns = std::max<std::int64_t>(0, *deadline - platform::monotonic_now_ns());
    // Rounded up, so 1 ns left gives 1 ms and the wait does not end before the deadline.
    return static_cast<int>((wait_ns + 999'999) / 1'000'000);
}

void TerminalKeyboard::pump(KeyQueue& keys) {
    if (!taken_) return;
    // Without clearing, input from the last pump would be decoded again once reading has stopped.
    input_.bytes.clear();
    input_.keys.clear();
    if (open_ && !raw_->read_available(input_)) open_ = false;
    std::vector<KeyPress> decoded;
    if (!input_.bytes.empty()) decoder_.feed(input_.bytes, platform::monotonic_now_ns(), decoded);
    // Runs even without new bytes, since a deadline can pass in silence.
    decoder_.expire(platform::monotonic_now_ns(), decoded);
    for (const platform::ConsoleKey& key : input_.keys) {
        if (const std::optional<KeyPress> pair = console_key_press(key)) decoded.push_back(*pair);
    }
    for (const KeyPress& key : decoded) keys.push(key);
}

}  // namespace screen
