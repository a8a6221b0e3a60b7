// The output that shows nothing: for tests, benchmarks and screenshots. When
// standard input is a terminal, its keys still end the program.
#pragma once

#include <memory>

#include "screen/output/output.h"
#include "screen/output/terminal_keyboard.h"

namespace screen {

class NoneOutput final : public Output {
public:
    explicit NoneOutput(std::unique_ptr<TerminalKeyboard> keyboard = nullptr) : keyboard_(std::move(keyboard)) {}

    void enter_graphics(ScreenMode) override {}
    void leave_graphics() override {}
    void present(const Screen&) override {}
    void pump_input(Screen& screen) override {
        if (keyboard_) keyboard_->pump(screen.keyboard());
    }
    bool wants_refresh() const override { return false; }
    int input_fd() const override { return keyboard_ ? keyboard_->fd() : -1; }
    int input_timeout_ms() const override { return keyboard_ ? keyboard_->timeout_ms() : -1; }
    void close() override {
        if (keyboard_) keyboard_->give_back();
    }

private:
    std::unique_ptr<TerminalKeyboard> keyboard_;
};

}  // namespace screen
