// The keyboard of the terminal on standard input: the terminal in raw mode
// (no echo, no line editing, no signal keys, so Ctrl+C is a key), its bytes
// decoded into PC key pairs for the keyboard queue. Serves every output that
// has no keyboard of its own when standard input is a terminal.
#pragma once

#include <termios.h>

#include <memory>

#include "screen/keyboard.h"
#include "screen/output/key_decoder.h"

namespace screen {

class TerminalKeyboard {
public:
    // Takes the terminal at fd into raw mode; nullptr when fd is not a terminal.
    static std::unique_ptr<TerminalKeyboard> open(int fd);
    ~TerminalKeyboard();
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // The descriptor to wait on for input; -1 once the terminal has hung up.
    int fd() const { return open_ ? fd_ : -1; }
    // How long the caller may wait for input before calling pump again, so
    // that a lone Esc is not held back for ever; -1 for no limit.
    int timeout_ms() const;
    // Reads what the terminal has sent, without waiting, and queues its keys.
    void pump(KeyQueue& keys);
    // Gives the terminal its modes back; the keyboard then reads nothing.
    void give_back();

private:
    TerminalKeyboard(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

    int fd_;
    termios saved_;
    bool taken_ = true;
    bool open_ = true;
    KeyDecoder decoder_;
};

}  // namespace screen
