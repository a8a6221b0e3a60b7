/*
 * Turns the screen's picture into terminal bytes and sends them through one buffer, pending_, at
 * the pace the terminal accepts them. Entering, drawing and leaving all put their bytes there, so
 * each has to deal with what is still unsent first. A frame holds the changes from shown_ to
 * wanted_, which is why shown_ must match what the terminal shows once pending_ is out; emptying
 * it forces a whole picture. in_graphics_ stays set through a suspend, so that resume knows to
 * enter the picture again.
 */
#include "screen/output/terminal_output.h"

#include <chrono>

#include "screen/output/cell_encoder.h"
#include "screen/platform/platform.h"

namespace screen {
namespace {

// Switches to the alternate screen, then hides the cursor.
constexpr const char* enter_screen_bytes = "\x1b[?1049h\x1b[?25l";
// How long entering the picture, or the frame in progress before it is
// left, waits for a terminal that reads slowly. The bytes that leave it are
// then written waiting as long as the terminal takes (one stopped with
// Ctrl+S reads on with Ctrl+Q), unless a signal asks the process to end.
constexpr int finish_timeout_ms = 2000;

}  // namespace

std::unique_ptr<TerminalOutput> TerminalOutput::open(std::string& reason) {
    std::unique_ptr<platform::TerminalScreen> terminal = platform::TerminalScreen::open(reason);
    if (!terminal) return nullptr;
    return std::unique_ptr<TerminalOutput>(
        new TerminalOutput(std::move(terminal), TerminalKeyboard::open(platform::standard_input)));
}

TerminalOutput::TerminalOutput(std::unique_ptr<platform::TerminalScreen> terminal,
                               std::unique_ptr<TerminalKeyboard> keyboard)
    : terminal_(std::move(terminal)), keyboard_(std::move(keyboard)) {}

TerminalOutput::~TerminalOutput() { close(); }

void TerminalOutput::enter_graphics(ScreenMode) {
    if (!in_graphics_) {
        // Bytes left from before go out first or are dropped whole, since the assignment below
        // replaces the buffer.
        if (!finish_pending(finish_deadline())) pending_.clear();
        pending_ = enter_screen_bytes;
        pending_written_ = 0;
        terminal_->screen_taken();
        in_graphics_ = true;
    }
    // Another mode has another picture size: draw every cell anew.
    shown_.resize(0, 0);
    write_pending();
}

void TerminalOutput::start_leaving(std::chrono::steady_clock::time_point give_up) {
    if (leaving_) return;
    // A frame cut off here leaves shown_ ahead of the terminal; enter_graphics and resume both
    // empty it before the next frame.
    if (!finish_pending(give_up)) pending_.clear();
    pending_ = platform::leave_screen_bytes;
    pending_written_ = 0;
    leaving_ = true;
}

void TerminalOutput::left_picture() {
    pending_.clear();
    pending_written_ = 0;
    leaving_ = false;
    terminal_->screen_given_back();
}

// Both waits share one deadline: if the frame takes 1500 ms of 2000, the leaving bytes have 500
// ms. The picture counts as left even when they did not all go out.
void TerminalOutput::leave_picture_by(std::chrono::steady_clock::time_point give_up) {
    start_leaving(give_up);
    finish_pending(give_up);
    left_picture();
}

void TerminalOutput::leave_graphics() {
    if (!in_graphics_) return;
    start_leaving(finish_deadline());
    // On an end signal in_graphics_ and leaving_ stay set, so end_on_signal carries on with the
    // unsent leaving bytes instead of starting them again.
    if (!finish_pending(std::nullopt)) return;
    left_picture();
    in_graphics_ = false;
}

void TerminalOutput::close() {
    leave_graphics();
    if (keyboard_) keyboard_->give_back();
}

void TerminalOutput::end_on_signal(int timeout_ms) {
    // Set before any wait, or finish_pending would give up at once on the very signal being
    // handled.
    ending_ = true;
    if (in_graphics_) {
        leave_picture_by(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms));
        in_graphics_ = false;
    }
    if (keyboard_) keyboard_->give_back();
}

void TerminalOutput::suspend() {
    if (!in_graphics_) return;
    leave_picture_by(finish_deadline());
}

void TerminalOutput::resume() {
    if (!in_graphics_) return;
    // Whatever the terminal showed meanwhile, the picture comes back whole.
    pending_ = enter_screen_bytes;
    // Must go back to 0 with the new bytes, or the start of the sequence would be skipped.
    pending_written_ = 0;
    leaving_ = false;
    terminal_->screen_taken();
    shown_.resize(0, 0);
    redraw_ = true;
    write_pending();
}

bool TerminalOutput::needs_redraw() const {
    if (!in_graphics_ || leaving_) return false;
    if (redraw_) return true;
    platform::TerminalSize size;
    // After shown_ is emptied the sizes differ, so this also asks for the first picture.
    return terminal_->size(size) && (size.columns != shown_.columns || size.rows != shown_.rows);
}

bool TerminalOutput::write_pending() {
    if (pending_written_ < pending_.size()) {
        const long written = terminal_->write_some(std::string_view(pending_).substr(pending_written_));
        // A terminal that is gone shows nothing more: the rest is dropped.
        if (written >= 0) {
            // With 3000 of 5000 bytes accepted this returns false, and the next call goes on from
            // byte 3000.
            pending_written_ += static_cast<std::size_t>(written);
            if (pending_written_ < pending_.size()) return false;
        }
    }
    pending_.clear();
    pending_written_ = 0;
    return true;
}

std::chrono::steady_clock::time_point TerminalOutput::finish_deadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(finish_timeout_ms);
}

bool TerminalOutput::finish_pending(std::optional<std::chrono::steady_clock::time_point> give_up) {
    while (!write_pending()) {
        if (!ending_ && platform::end_signal() != 0) return false;
        int timeout_ms = -1;
        if (give_up) {
            // Rounded up, so that 0.4 ms left waits 1 ms rather than counting as expired.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*give_up - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            timeout_ms = static_cast<int>(left.count());
        }
        // The main thread's own wait, which a signal's request wakes.
        platform::wait_main(-1, terminal_->wait_fd(), timeout_ms);
    }
    return true;
}

void TerminalOutput::present(const Screen& screen) {
    if (!in_graphics_) return;
    // A terminal still busy with the last frame skips this refresh.
    if (!write_pending()) return;
    // Cleared only once the old bytes are out, so a skipped refresh keeps the request.
    redraw_ = false;

    platform::TerminalSize size;
    if (!terminal_->size(size)) return;
    wanted_.resize(size.columns, size.rows);

    const ScreenMode mode = screen.mode();
    if (mode == ScreenMode::TextMode) return;
    const ModeGeometry geometry = geometry_of(mode);
    entries_.resize(static_cast<std::size_t>(geometry.width * geometry.height));
    screen.shown_entries(mode, entries_.data());
    for (int i = 0; i < 256; ++i) {
        const Rgb rgb = screen.palette_entry(i);
        colours_[i] = {eight_bit_component(rgb.red), eight_bit_component(rgb.green), eight_bit_component(rgb.blue)};
    }
    draw_cells({geometry.width, geometry.height, entries_.data(), &colours_}, fit_picture(size.columns, size.rows, reported_cell_shape(size.columns, size.rows, size.width_px, size.height_px)),
               wanted_);
    // pending_ is empty here, as write_pending returned true above.
    encode_changes(shown_, wanted_, pending_);
    // The old grid becomes the next frame's wanted_, which reuses its storage.
    std::swap(shown_, wanted_);
    write_pending();
}

void TerminalOutput::pump_input(Screen& screen) {
    if (keyboard_) keyboard_->pump(screen.keyboard());
}

int TerminalOutput::input_fd() const { return keyboard_ ? keyboard_->fd() : -1; }

int TerminalOutput::input_timeout_ms() const { return keyboard_ ? keyboard_->timeout_ms() : -1; }

}  // namespace screen
