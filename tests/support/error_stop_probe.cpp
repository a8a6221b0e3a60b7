// A program for the terminal tests: shows a picture until a key is pressed,
// then stops with error 5, so that the error stop's message and prompt can be
// watched on a terminal.
#include "screen/host/program_host.h"
#include "screen/program_end.h"
#include "screen/screen.h"

namespace {

void probe_main(screen::Screen& screen) {
    screen.set_mode(screen::ScreenMode::Mode13);
    for (std::int16_t y = 0; y < 200; ++y) {
        for (std::int16_t x = 0; x < 320; ++x) screen.set_pixel(x, y, static_cast<std::int16_t>(x / 20 + 1));
    }
    while (screen.poll_key().empty()) {
    }
    screen::error_stop(screen::illegal_function_call);
}

}  // namespace

int main() { return screen::run_program({"error_stop_probe", "PROBE   "}, probe_main); }
