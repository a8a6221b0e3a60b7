// rings: circles around the centre of Mode 13h, their palette loaded through
// the DAC ports and run outwards by one entry at every vertical retrace,
// until a key is pressed. A C++ program on the screen library.
#include <vga_demos/draw_circle.h>
#include <vga_demos/program_end.h>
#include <vga_demos/program_host.h>
#include <vga_demos/screen.h>

#include <cstdint>

namespace {

constexpr int first_colour = 32;
constexpr int colours = 32;

// Entries first_colour on: blue to white, started `shift` entries along.
void load_palette(screen::Screen& screen, int shift) {
    screen.port_out(screen::dac_write_index_port, first_colour);
    for (int i = 0; i < colours; ++i) {
        const auto level = static_cast<std::uint8_t>((colours - 1 - (i + shift) % colours) * 2);
        screen.port_out(screen::dac_data_port, level);
        screen.port_out(screen::dac_data_port, level);
        screen.port_out(screen::dac_data_port, 63);
    }
}

void wait_for_retrace(screen::Screen& screen) {
    while ((screen.port_in(screen::input_status_port) & screen::retrace_bit) == 0) {
    }
}

void rings(screen::Screen& screen) {
    screen.set_mode(screen::ScreenMode::Mode13);
    // The outer circles pass the screen's edges and are clipped there.
    for (int radius = 3; radius < 200; radius += 3) {
        screen::draw_circle(screen, std::int16_t{160}, std::int16_t{100}, static_cast<float>(radius),
                            static_cast<std::int16_t>(first_colour + radius / 3 % colours));
    }
    for (int frame = 0;; ++frame) {
        wait_for_retrace(screen);
        load_palette(screen, frame);
        if (!screen.poll_key().empty()) screen::end_program();
    }
}

}  // namespace

// It waits for the retrace itself: no pacing of its frames.
int main() { return screen::run_program({"rings", "RINGS", true}, rings); }
