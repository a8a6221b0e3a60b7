// orbelune: an XOR pattern animated only by rotating its palette, once per
// vertical retrace, until a key is pressed.
#include "orbelune/rotating_palette.h"
#include "vga_demos/program_host.h"
#include "vga_demos/program_end.h"
#include "vga_demos/screen.h"

namespace {

void orbelune_main(screen::Screen& screen) {
    screen.set_mode(screen::ScreenMode::Mode13);
    orbelune::fill_pattern(screen);
    orbelune::RotatingPalette palette;
    for (;;) {
        palette.palette_pass(screen);
        if (!screen.poll_key().empty()) screen::end_program();
    }
}

}  // namespace

int main() { return screen::run_program({"orbelune", "ORBELUNE", true}, orbelune_main); }
