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
    screen::end_program();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) how = argv[1];
    return screen::run_program({"stop_probe", "STOPPROB", false}, probe_main);
}
