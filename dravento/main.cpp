// dravento: 301 stars fly out of a far point towards their own arrival
// points, growing into ring clusters, until a key is pressed.
#include "dravento/star_swarm.h"
#include "vga_demos/program_host.h"
#include "vga_demos/program_end.h"
#include "vga_demos/random_source.h"
#include "vga_demos/screen.h"

namespace {

void dravento_main(screen::Screen& screen) {
    dravento::StarSwarm swarm;
    swarm.scatter_stars(screen::process_random_source());
    screen.set_mode(screen::ScreenMode::Mode11);
    for (;;) {
        swarm.step_frame(screen);
        if (!screen.poll_key().empty()) screen::end_program();
    }
}

}  // namespace

int main() { return screen::run_program({"dravento", "DRAVENTO", false}, dravento_main); }
