// The keyboard of the terminal on standard input: the terminal in raw mode
// (no echo, no line editing, no signal keys, so Ctrl+C is a key), what it
// sends turned into PC key pairs for the keyboard queue: a POSIX terminal's
// bytes through the key decoder, a Windows console's keys through the
// shared key table. Serves every output that has no keyboard of its own
// when standard input is a terminal.
#pragma once

#include <memory>

#include "vga_demos/keyboard.h"
#include "screen/output/key_decoder.h"
#include "screen/platform/terminal.h"

namespace screen {

class TerminalKeyboard {
public:
    // Takes the terminal at fd into raw mode; nullptr when fd is not a terminal.
    static std::unique_ptr<TerminalKeyboard> open(int fd);
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // The descriptor to wait on for input; -1 once the terminal has hung up.
    int fd() const { return open_ ? raw_->wait_fd() : -1; }
    // How long the caller may wait for input before calling pump again, so
    // that a lone Esc is not held back for ever; -1 for no limit.
    int timeout_ms() const;
    // Reads what the terminal has sent, without waiting, and queues its keys.
    void pump(KeyQueue& keys);
    // Gives the terminal its modes back; the keyboard then reads nothing.
    void give_back();

private:
    explicit TerminalKeyboard(std::unique_ptr<platform::RawKeyboard> raw) : raw_(std::move(raw)) {}

    std::unique_ptr<platform::RawKeyboard> raw_;
    bool taken_ = true;
    bool open_ = true;
    KeyDecoder decoder_;
    platform::KeyboardInput input_;
};

}  // namespace screen
