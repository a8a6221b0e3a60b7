// The output for a text terminal, for users without a display: the picture
// in 24-bit colour with half-block characters on the terminal's alternate
// screen, scaled to the largest 4:3 area that fits, and the keyboard from the
// terminal. The terminal gets back its modes, cursor and screen at the end.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "screen/output/half_block_picture.h"
#include "screen/output/output.h"
#include "screen/output/terminal_keyboard.h"
#include "screen/platform/terminal.h"

namespace screen {

class TerminalOutput final : public Output {
public:
    // Opens the terminal on standard output; nullptr with the reason when
    // standard output is not a terminal.
    static std::unique_ptr<TerminalOutput> open(std::string& reason);
    ~TerminalOutput() override;

    void enter_graphics(ScreenMode mode) override;
    void leave_graphics() override;
    void present(const Screen& screen) override;
    void pump_input(Screen& screen) override;
    bool wants_refresh() const override { return true; }
    int input_fd() const override;
    int input_timeout_ms() const override;
    int output_fd() const override { return pending_.empty() ? -1 : terminal_->wait_fd(); }
    void resume_output() override { write_pending(); }
    bool draws_on_standard_output() const override { return true; }
    void close() override;

private:
    TerminalOutput(std::unique_ptr<platform::TerminalScreen> terminal, std::unique_ptr<TerminalKeyboard> keyboard);
    // Writes what the terminal accepts of the frame in progress; true when
    // nothing of it is left.
    bool write_pending();
    // Writes the rest of the bytes in progress, waiting for the terminal
    // until give_up; true when all of them were written.
    bool finish_pending(std::chrono::steady_clock::time_point give_up);
    static std::chrono::steady_clock::time_point finish_deadline();

    std::unique_ptr<platform::TerminalScreen> terminal_;
    std::unique_ptr<TerminalKeyboard> keyboard_;
    bool in_graphics_ = false;
    std::string pending_;
    std::size_t pending_written_ = 0;
    CellGrid shown_, wanted_;
    std::vector<std::uint8_t> entries_;
    std::array<Rgb8, 256> colours_{};
};

}  // namespace screen
