// The output for a text terminal, for users without a display: the picture
// in 24-bit colour with half-block characters on the terminal's alternate
// screen, scaled to the largest 4:3 area that fits, and the keyboard from the
// terminal. The terminal gets back its modes, cursor and screen at the end,
// on a signal and for a job-control stop.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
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
    // After a resize or a continue, even while no refresh comes.
    bool needs_redraw() const override;
    int input_fd() const override;
    int input_timeout_ms() const override;
    int output_fd() const override { return pending_.empty() ? -1 : terminal_->wait_fd(); }
    void resume_output() override { write_pending(); }
    bool draws_on_standard_output() const override { return true; }
    void close() override;
    void end_on_signal(int timeout_ms) override;
    void suspend() override;
    void resume() override;

private:
    TerminalOutput(std::unique_ptr<platform::TerminalScreen> terminal, std::unique_ptr<TerminalKeyboard> keyboard);
    // Writes what the terminal accepts of the frame in progress; true when
    // nothing of it is left.
    bool write_pending();
    // Writes the rest of the bytes in progress, waiting for the terminal
    // until give_up (none: as long as it takes); true when all of them were
    // written, else what is left stays in progress. A request to end the
    // process ends the wait, unless the output is ending for it.
    bool finish_pending(std::optional<std::chrono::steady_clock::time_point> give_up);
    // The frame in progress is finished, or dropped at give_up, and the
    // bytes that leave the picture are in progress.
    void start_leaving(std::chrono::steady_clock::time_point give_up);
    // Those bytes have been written, or will not be.
    void left_picture();
    // Leaves the picture, waiting for the terminal until give_up at most.
    void leave_picture_by(std::chrono::steady_clock::time_point give_up);
    static std::chrono::steady_clock::time_point finish_deadline();

    std::unique_ptr<platform::TerminalScreen> terminal_;
    std::unique_ptr<TerminalKeyboard> keyboard_;
    bool in_graphics_ = false;
    // The bytes in progress are those that leave the picture.
    bool leaving_ = false;
    // Ending on a signal: its waits are bounded, and go on despite it.
    bool ending_ = false;
    // The whole picture is to be drawn at once, not at the next refresh.
    bool redraw_ = false;
    std::string pending_;
    std::size_t pending_written_ = 0;
    CellGrid shown_, wanted_;
    std::vector<std::uint8_t> entries_;
    std::array<Rgb8, 256> colours_{};
};

}  // namespace screen
