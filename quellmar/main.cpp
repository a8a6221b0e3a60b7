// quellmar: a message scrolling up through a turning, wobbling pillar until
// a key is pressed.
#include "quellmar/pillar_renderer.h"
#include "vga_demos/program_host.h"
#include "vga_demos/program_end.h"
#include "vga_demos/screen.h"

namespace {

void quellmar_main(screen::Screen& screen) {
    quellmar::PillarRenderer pillar;
    screen.set_mode(screen::ScreenMode::Mode13);
    pillar.load_ramps(screen);
    for (;;) {
        pillar.scroller().advance_frame();
        pillar.advance_phases();
        pillar.draw_frame(screen);
        if (!screen.poll_key().empty()) screen::end_program();
    }
}

}  // namespace

int main() { return screen::run_program({"quellmar", "QUELLMAR", false}, quellmar_main); }
