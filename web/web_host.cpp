// The program frame of the browser build. The browser gives a page one
// thread, so the program runs on it, and its waits (the paced frame, the
// retrace wait) give control back to the browser through the clock: while a
// program sleeps, the page's animation frames present the picture and its key
// events fill the keyboard queue. The page's query settings arrive as the
// environment settings they stand for.
#include <emscripten.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <system_error>

#include "screen/error_report.h"
#include "vga_demos/program_host.h"
#include "screen/host/settings.h"
#include "screen/platform/platform.h"
#include "vga_demos/program_end.h"
#include "vga_demos/screen.h"
#include "web/browser_clock.h"
#include "web/canvas_output.h"
#include "web/page_keys.h"
#include "web/page_picture.h"

namespace web {
namespace {

// clang-format off
EM_JS(void, keep_picture, (int width, int height, const void* pixels, const void* palette, int palette_bytes), {
    screenPage.keepPicture(width, height, HEAPU8.slice(pixels, pixels + width * height),
                           HEAPU8.slice(palette, palette + palette_bytes));
});
EM_JS(void, report_end, (int status), { screenPage.ended(status); });
EM_JS(void, ask_for_animation_frame, (), { screenPage.askForAnimationFrame(); });
// clang-format on

// The run in progress, for the page's calls; none before and after it.
struct ActiveRun {
    screen::Screen* screen = nullptr;
    CanvasOutput* output = nullptr;
    screen::ScreenMode shown = screen::ScreenMode::TextMode;
};
ActiveRun active;
// The frames of the run that has ended, which the page still asks for.
long ended_key_polls = 0;

// Where the page writes a key event's code and key, one after the other.
char key_buffer[128];

void keep_current_picture(const screen::Screen& screen) {
    const PagePicture picture = take_page_picture(screen);
    keep_picture(picture.width, picture.height, picture.pixels.data(), picture.palette.data(),
                 static_cast<int>(picture.palette.size()));
}

// The end of the run: the last picture kept for the page, the error report,
// the return to text mode; returns the exit status.
int run_body(screen::Screen& screen, const screen::ProgramInfo& info, screen::ProgramBody body) {
    const screen::BodyEnd end = screen::run_to_end(screen, body);
    if (screen.mode() != screen::ScreenMode::TextMode) keep_current_picture(screen);
    screen::report_body_end(screen, screen::platform::standard_output, end, info.module_name);
    screen.return_to_text_mode();
    return end.exit_status;
}

int run(const screen::ProgramInfo& info, screen::ProgramBody body) {
    const screen::SettingsResult read = screen::read_settings([](const char* name) { return std::getenv(name); });
    if (!read.settings) return screen::report_startup_failure(screen::initialization_failure, read.error);

    // The page's keyboard is the console; the error stop's prompt is not
    // shown, as nothing could be typed into it while the program waits.
    screen::ConsoleSettings console;
    console.stdin_is_console = true;
    console.stdout_is_console = false;
    console.frame_limit = read.settings->frame_limit;
    console.pace_frames = read.settings->pace_frames && !info.paces_itself;

    BrowserClock clock;
    CanvasOutput output;
    // The page asks the browser for an animation frame only when there is
    // something new to show: an unchanged picture costs the browser nothing.
    clock.set_before_yield([] {
        if (active.screen == nullptr) return;
        if (active.screen->mode() != active.shown || active.output->has_news(*active.screen)) {
            ask_for_animation_frame();
        }
    });
    try {
        screen::Screen screen(clock, console);
        active = {&screen, &output, screen::ScreenMode::TextMode};
        const int status = run_body(screen, info, body);
        ended_key_polls = screen.key_polls();
        output.leave_graphics();
        active = {};
        return status;
    } catch (const std::bad_alloc&) {
        active = {};
        return screen::report_startup_failure(screen::out_of_memory, "");
    } catch (const std::system_error& error) {
        active = {};
        return screen::report_startup_failure(screen::initialization_failure, error.what());
    }
}

}  // namespace
}  // namespace web

namespace screen {

int run_program(const ProgramInfo& info, ProgramBody body) {
    const int status = web::run(info, body);
    web::report_end(status);
    return status;
}

}  // namespace screen

// Called by the page at each animation frame with the canvas's size in
// device pixels and the page's drawing: follows the screen's mode and shows
// the newest picture if it is new.
extern "C" EMSCRIPTEN_KEEPALIVE void web_animation_frame(int canvas_width, int canvas_height, int drawing) {
    web::ActiveRun& run = web::active;
    if (run.screen == nullptr) return;
    const screen::ScreenMode mode = run.screen->mode();
    if (mode != run.shown) {
        if (mode == screen::ScreenMode::TextMode) {
            run.output->leave_graphics();
        } else {
            run.output->enter_graphics(mode);
        }
        run.shown = mode;
    }
    if (mode == screen::ScreenMode::TextMode) return;
    const bool known = drawing >= 0 && drawing <= static_cast<int>(web::Drawing::area_pixels);
    run.output->set_canvas({canvas_width, canvas_height}, known ? static_cast<web::Drawing>(drawing) : web::Drawing::none);
    run.output->present(*run.screen);
}

// Called by the page for the picture as it stands; after the end of the run
// the page keeps the last one itself.
extern "C" EMSCRIPTEN_KEEPALIVE void web_keep_picture() {
    if (web::active.screen != nullptr) web::keep_current_picture(*web::active.screen);
}

// Called by the page for the frames so far: one key poll per frame of the
// program, and after the end the frames the run had.
extern "C" EMSCRIPTEN_KEEPALIVE long web_key_polls() {
    return web::active.screen != nullptr ? web::active.screen->key_polls() : web::ended_key_polls;
}

extern "C" EMSCRIPTEN_KEEPALIVE char* web_key_buffer() { return web::key_buffer; }

// Called by the page for a key press, with the lengths of its code and key in
// the key buffer and its modifier bits (1 Shift, 2 Ctrl, 4 Alt, 8 AltGr,
// 16 Num Lock). Returns whether the key reached the program, so that the
// page keeps it from the browser.
extern "C" EMSCRIPTEN_KEEPALIVE int web_key_down(int code_length, int key_length, int modifier_bits) {
    if (web::active.screen == nullptr || code_length < 0 || key_length < 0 ||
        code_length + key_length > static_cast<int>(sizeof web::key_buffer)) {
        return 0;
    }
    const std::string_view code(web::key_buffer, static_cast<std::size_t>(code_length));
    const std::string_view key(web::key_buffer + code_length, static_cast<std::size_t>(key_length));
    screen::KeyModifiers modifiers;
    modifiers.shift = (modifier_bits & 1) != 0;
    modifiers.ctrl = (modifier_bits & 2) != 0;
    modifiers.alt = (modifier_bits & 4) != 0;
    modifiers.alt_gr = (modifier_bits & 8) != 0;
    modifiers.num_lock = (modifier_bits & 16) != 0;
    const std::optional<screen::KeyPress> pressed = web::page_key_press(code, key, modifiers);
    if (!pressed) return 0;
    web::active.screen->keyboard().push(*pressed);
    return 1;
}
