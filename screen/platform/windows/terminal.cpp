// The console: escape sequences through ENABLE_VIRTUAL_TERMINAL_PROCESSING
// in UTF-8, keys from ReadConsoleInputW. What was changed (the input and
// output modes, the output code page, the alternate screen) is given back
// at the end, and on a fault by an unhandled-exception filter and the
// abort signal's handler.
#include "screen/platform/terminal.h"

#include <windows.h>
#include <io.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace screen::platform {

// Resets the text attributes, shows the cursor and leaves the alternate screen.
const char leave_screen_bytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Headers that predate this flag leave it undefined; a console that does not know the bit refuses
// it when the mode is set.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

// What a fault gives back; each published by its flag.
DWORD saved_input_mode = 0;
DWORD raw_input_mode = 0;
std::atomic<HANDLE> keyboard_input{nullptr};  // while the keyboard holds it
std::atomic<HANDLE> input_taken{nullptr};     // while its raw mode is in force
DWORD saved_output_mode = 0;
UINT saved_output_code_page = 0;
std::atomic<HANDLE> output_taken{nullptr};
// Non-null only between screen_taken() and screen_given_back(), so a fault sends the leaving bytes
// only to a console that is showing the alternate screen.
std::atomic<HANDLE> screen_up{nullptr};

// The exchange empties the flag as it reads it, so however many paths come through here, the bytes
// go out once for each time the screen was taken. The size less one leaves out the terminating
// zero.
void give_back_screen() {
    if (const HANDLE output = screen_up.exchange(nullptr)) {
        DWORD written = 0;
        WriteFile(output, leave_screen_bytes, sizeof leave_screen_bytes - 1, &written, nullptr);
    }
}

// The order matters: the leaving bytes are escape sequences and need virtual terminal processing,
// which restoring the output mode may switch off. Whatever was never taken, or is already given
// back, has a null flag and is passed over.
void give_back_now() {
    give_back_screen();
    if (const HANDLE output = output_taken.exchange(nullptr)) {
        SetConsoleMode(output, saved_output_mode);
        SetConsoleOutputCP(saved_output_code_page);
    }
    if (const HANDLE input = input_taken.exchange(nullptr)) SetConsoleMode(input, saved_input_mode);
}

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

// Restores the console, then lets the fault go on as it would have: to the filter that was there
// before, or to the system's default handling.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
    give_back_now();
    return previous_filter != nullptr ? previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// With the default action back in place, raising the signal again ends the process as an abort
// instead of re-entering this handler.
void on_abort(int signal_number) {
    give_back_now();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Both open functions call this. A second installation would get on_unhandled_exception back as
// the previous filter, and a fault would then call it without end.
void install_fault_handlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
        std::signal(SIGABRT, on_abort);
    });
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

// What one open keyboard needs to be restored. Once taken is false, give_back() does nothing, so
// an explicit call and the destructor can both happen.
struct RawKeyboard::State {
    int fd;
    HANDLE input;
    DWORD saved_mode;
    bool taken = true;
    char16_t high_surrogate = 0;  // the first half of a character beyond the BMP
};

RawKeyboard::RawKeyboard(std::unique_ptr<State> state) : state_(std::move(state)) {}

RawKeyboard::~RawKeyboard() { give_back(); }

// Returns null when fd is not a console, since GetConsoleMode fails for a file or pipe. The saved
// mode is written before input_taken is published, and that before the mode changes: a fault at
// any point between finds a valid mode to restore.
std::unique_ptr<RawKeyboard> RawKeyboard::open(int fd) {
    const HANDLE input = handle_of(fd);
    DWORD saved = 0;
    if (input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &saved) == 0) return nullptr;
    install_fault_handlers();
    saved_input_mode = saved;
    input_taken.store(input);
    keyboard_input.store(input);
    // Without processed input Ctrl+C is a key; Ctrl+Break stays a control
    // event.
    const DWORD raw = saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT |
                                                   ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT |
                                                   ENABLE_VIRTUAL_TERMINAL_INPUT);
    raw_input_mode = raw;
    if (SetConsoleMode(input, raw) == 0) {
        input_taken.store(nullptr);
        keyboard_input.store(nullptr);
        return nullptr;
    }
    return std::unique_ptr<RawKeyboard>(new RawKeyboard(std::make_unique<State>(State{fd, input, saved})));
}

int RawKeyboard::wait_fd() const { return state_->fd; }

// Drains the queue without blocking: ReadConsoleInputW waits when there are no events, so the
// count is asked for before each read. Returns true once the queue is empty, even if no key was
// added, and false when the console calls fail; keys appended before a failure stay in input.
bool RawKeyboard::read_available(KeyboardInput& input) {
    for (;;) {
        DWORD waiting = 0;
        if (GetNumberOfConsoleInputEvents(state_->input, &waiting) == 0) return false;
        if (waiting == 0) return true;
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (ReadConsoleInputW(state_->input, records, std::min<DWORD>(waiting, std::size(records)), &got) == 0) {
            return false;
        }
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
            if (!event.bKeyDown) continue;
            char32_t character = static_cast<char16_t>(event.uChar.UnicodeChar);
            // A character beyond the BMP comes as two key events. The first half is kept in the
            // state, not in a local, because the second may come in a later batch or a later call.
            if (character >= 0xD800 && character < 0xDC00) {
                state_->high_surrogate = static_cast<char16_t>(character);
                continue;
            }
            if (character >= 0xDC00 && character < 0xE000) {
                if (state_->high_surrogate == 0) continue;
                // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                // A second half with no first half before it is dropped.
                character = 0x10000 + ((static_cast<char32_t>(state_->high_surrogate) - 0xD800) << 10) +
                            (character - 0xDC00);
            }
            state_->high_surrogate = 0;
            const ConsoleKey key{event.wVirtualScanCode, event.dwControlKeyState, character};
            // One record can stand for several presses of a held key; a count of zero still gives
            // one key.
            for (WORD repeat = 0; repeat < std::max<WORD>(1, event.wRepeatCount); ++repeat) input.keys.push_back(key);
        }
    }
}

void RawKeyboard::give_back() {
    if (!state_->taken) return;
    state_->taken = false;
    // Clearing keyboard_input as well keeps take_keyboard_modes_again() from putting raw mode back
    // on a console already handed back.
    keyboard_input.store(nullptr);
    input_taken.store(nullptr);
    SetConsoleMode(state_->input, state_->saved_mode);
}

struct TerminalScreen::State {
    HANDLE output;
    DWORD saved_mode;
    UINT saved_code_page;
};

TerminalScreen::TerminalScreen(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Sends no escape sequences: it only withdraws the flags, so that a later fault leaves the console
// alone, and restores the mode and code page.
TerminalScreen::~TerminalScreen() {
    screen_given_back();
    output_taken.store(nullptr);
    SetConsoleMode(state_->output, state_->saved_mode);
    SetConsoleOutputCP(state_->saved_code_page);
}

std::unique_ptr<TerminalScreen> TerminalScreen::open(std::string& reason) {
    const HANDLE output = handle_of(1);
    DWORD saved = 0;
    if (output == INVALID_HANDLE_VALUE || GetConsoleMode(output, &saved) == 0) {
        reason = "the terminal output needs standard output to be a console";
        return nullptr;
    }
    install_fault_handlers();
    saved_output_mode = saved;
    saved_output_code_page = GetConsoleOutputCP();
    output_taken.store(output);
    // A console without escape sequence support is recognised by its refusal of this mode. The
    // code page is switched only afterwards, so this failure has nothing to undo but the flag.
    if (SetConsoleMode(output, saved | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        output_taken.store(nullptr);
        reason = "this console does not take escape sequences (virtual terminal processing)";
        return nullptr;
    }
    SetConsoleOutputCP(CP_UTF8);
    return std::unique_ptr<TerminalScreen>(
        new TerminalScreen(std::make_unique<State>(State{output, saved, saved_output_code_page})));
}

// Returns the number of bytes written, which the caller must compare with what it passed, or -1 on
// failure.
long TerminalScreen::write_some(std::string_view bytes) {
    DWORD written = 0;
    if (WriteFile(state_->output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0) return -1;
    return static_cast<long>(written);
}

int TerminalScreen::wait_fd() const { return -1; }

bool TerminalScreen::size(TerminalSize& size) const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(state_->output, &info) == 0) return false;
    // The window's edges are inclusive, hence the one added: Left 0 and Right 79 are 80 columns.
    // The visible window is measured, not the buffer, which may hold more rows for scrolling back.
    size.columns = info.srWindow.Right - info.srWindow.Left + 1;
    size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (size.columns <= 0 || size.rows <= 0) return false;
    CONSOLE_FONT_INFO font{};
    if (GetCurrentConsoleFont(state_->output, FALSE, &font) != 0 && font.dwFontSize.X > 0 && font.dwFontSize.Y > 0) {
        size.width_px = size.columns * font.dwFontSize.X;
        size.height_px = size.rows * font.dwFontSize.Y;
    } else {
        // Zero pixels mean that the font's cell size is unknown; the columns and rows still hold
        // and the call succeeds.
        size.width_px = size.height_px = 0;
    }
    return true;
}

void TerminalScreen::screen_taken() { screen_up.store(state_->output); }

void TerminalScreen::screen_given_back() { screen_up.store(nullptr); }

// The console's writes are taken at once: there is nothing to wait for.
void give_back_terminal(int) { give_back_now(); }

// Windows has no job control; these serve a stop all the same.
void give_back_keyboard_modes() {
    // keyboard_input stays set, unlike in RawKeyboard::give_back(), so that
    // take_keyboard_modes_again() can find the console.
    if (const HANDLE input = input_taken.exchange(nullptr)) SetConsoleMode(input, saved_input_mode);
}

void take_keyboard_modes_again() {
    const HANDLE input = keyboard_input.load();
    if (input == nullptr) return;
    SetConsoleMode(input, raw_input_mode);
    input_taken.store(input);
}

}  // namespace screen::platform
