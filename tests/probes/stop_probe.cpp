// A program for the whole-program tests that ends in the way its argument
// names, through the same program frame as the demos.
#include <cstring>

#include "screen/host/program_host.h"
#include "screen/real.h"
#include "screen/screen.h"

namespace {

const char* how = "";

void probe_main(screen::Screen& screen) {
    using screen::Real;
    if (std::strcmp(how, "graphics-overflow") == 0) {
        screen.set_mode(screen::ScreenMode::Mode13);
        screen.set_pixel(1, 1, 4);
        screen::round_int(Real(40000));
    }
    if (std::strcmp(how, "text-pixel") == 0) screen.set_pixel(0, 0, 1);
    if (std::strcmp(how, "overflow") == 0) screen::round_int(Real(32767.5L));
    if (std::strcmp(how, "divide") == 0) Real(1) / Real(0);
    if (std::strcmp(how, "integer-divide") == 0) screen::int_div(1, 0);
    if (std::strcmp(how, "stripes-then-stop") == 0) {
        // A picture to watch until a key, then the error stop with its prompt.
        screen.set_mode(screen::ScreenMode::Mode13);
        for (std::int16_t y = 0; y < 200; ++y) {
            for (std::int16_t x = 0; x < 320; ++x) screen.set_pixel(x, y, static_cast<std::int16_t>(x / 20 + 1));
        }
        while (screen.poll_key().empty()) {
        }
        screen::error_stop(screen::illegal_function_call);
    }
    screen::end_program();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) how = argv[1];
    return screen::run_program({"stop_probe", "STOPPROB", false}, probe_main);
}
