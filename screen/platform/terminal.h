// The terminal (on Windows the console) on the standard streams: its
// keyboard in raw mode, its screen written without holding up the main
// thread, its size, and what is given back to it at the end, for a
// job-control stop and when the process dies of a signal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace screen::platform {

// A key pressed on a Windows console: the PC keyboard's own scan code, the
// console's modifier flags, and the character the layout typed.
struct ConsoleKey {
    // Flags of control_state, as the console reports them.
    static constexpr std::uint32_t right_alt = 0x0001, left_alt = 0x0002, right_ctrl = 0x0004,
                                   left_ctrl = 0x0008, shift = 0x0010, num_lock_on = 0x0020,
                                   extended = 0x0100;  // the E0-prefixed twin of a key

    std::uint16_t scan_code = 0;  // scan code set 1
    std::uint32_t control_state = 0;
    char32_t character = 0;  // 0 for none
};

// What the keyboard sent since the last read: the bytes of a POSIX
// terminal, which a key decoder turns into keys, or a console's keys.
struct KeyboardInput {
    std::string bytes;
    std::vector<ConsoleKey> keys;
};

class RawKeyboard {
public:
    // Takes the terminal at fd into raw input (no echo, no line editing, no
    // signal keys, so that Ctrl+C is a key); nullptr when fd is no terminal.
    static std::unique_ptr<RawKeyboard> open(int fd);
    ~RawKeyboard();
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;

    // What the main thread waits on for input.
    int wait_fd() const;
    // Adds what has arrived, without waiting; false once the terminal has
    // hung up.
    bool read_available(KeyboardInput& input);
    // Puts the terminal's own input modes back.
    void give_back();

    struct State;

private:
    explicit RawKeyboard(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

struct TerminalSize {
    int columns = 0, rows = 0;
    int width_px = 0, height_px = 0;  // 0 where the terminal does not say
};

class TerminalScreen {
public:
    // The terminal of standard output, ready for escape sequences in UTF-8;
    // nullptr with the reason when standard output is no terminal.
    static std::unique_ptr<TerminalScreen> open(std::string& reason);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Writes what the terminal takes now: the count of bytes taken (0 when
    // it is busy), -1 once it is gone.
    long write_some(std::string_view bytes);
    // What the main thread waits on for room, -1 when writes never refuse.
    int wait_fd() const;
    bool size(TerminalSize& size) const;
    // The alternate screen is up (or down again): a signal that ends the
    // process in between gives it back.
    void screen_taken();
    void screen_given_back();

    struct State;

private:
    explicit TerminalScreen(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The bytes that leave the alternate screen and show the cursor again.
extern const char leave_screen_bytes[];

// Gives the terminal back for good what the keyboard and the screen took,
// on any thread and safe in a signal handler: its modes, and its normal
// screen and cursor while the alternate screen is up, waiting at most
// timeout_ms for the terminal to take those bytes. The main thread writes
// nothing to it and takes no modes again after that (on POSIX; the process
// is about to end).
void give_back_terminal(int timeout_ms);
// For a job-control stop, on the main thread: the keyboard's terminal gets
// its own modes back, and once the process continues its raw modes again.
void give_back_keyboard_modes();
void take_keyboard_modes_again();

}  // namespace screen::platform
