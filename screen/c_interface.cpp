// The C interface over the C++ one. A C body runs inside run_program like a
// C++ one, and the ends of a run pass through its frames as the C++ ends do.
// An error stop names the C program's call, not the line of this file that
// passed it on.
#include "vga_demos/vga_demos.h"

#include "screen/platform/platform.h"
#include "vga_demos/draw_circle.h"
#include "vga_demos/program_end.h"
#include "vga_demos/program_host.h"
#include "vga_demos/random_source.h"
#include "vga_demos/real.h"
#include "vga_demos/screen.h"

namespace screen {
namespace {

Screen& device(vga_screen* handle) { return *reinterpret_cast<Screen*>(handle); }

// The body of the one run a process has, for the program thread: set
// before run_program starts that thread, which publishes it.
vga_body run_body = nullptr;
void* run_user = nullptr;

void call_body(Screen& screen) { run_body(reinterpret_cast<vga_screen*>(&screen), run_user); }

// Runs one call of the interface, and gives an error stop inside it the
// address of the C program's call.
template <typename Call>
[[gnu::always_inline]] inline auto called_from(const void* caller, Call call) {
    try {
        return call();
    } catch (RunTimeError& stop) {
        stop.location = platform::image_offset(caller);
        throw;
    }
}

}  // namespace
}  // namespace screen

using screen::called_from;

int vga_run(const vga_program* program, vga_body body, void* user) {
    screen::run_body = body;
    screen::run_user = user;
    return screen::run_program({program->name, program->module_name, program->paces_itself != 0}, screen::call_body);
}

void vga_set_mode(vga_screen* handle, int mode) {
    const void* caller = SCREEN_CALLER_ADDRESS();
    if (mode != VGA_MODE_13H && mode != VGA_MODE_11H) screen::error_stop_at(screen::illegal_function_call, caller);
    screen::device(handle).set_mode(mode == VGA_MODE_13H ? screen::ScreenMode::Mode13 : screen::ScreenMode::Mode11);
}

void vga_set_pixel(vga_screen* handle, int16_t x, int16_t y, int16_t colour) {
    called_from(SCREEN_CALLER_ADDRESS(), [&] { screen::device(handle).set_pixel(x, y, colour); });
}

void vga_port_out(vga_screen* handle, uint16_t port, uint8_t value) { screen::device(handle).port_out(port, value); }

uint8_t vga_port_in(vga_screen* handle, uint16_t port) { return screen::device(handle).port_in(port); }

int vga_poll_key(vga_screen* handle, unsigned char key[2]) {
    const std::string result = screen::device(handle).poll_key();
    for (std::size_t i = 0; i < result.size(); ++i) key[i] = static_cast<unsigned char>(result[i]);
    return static_cast<int>(result.size());
}

void vga_draw_circle(vga_screen* handle, int16_t centre_x, int16_t centre_y, float radius, int16_t colour) {
    called_from(SCREEN_CALLER_ADDRESS(),
                [&] { screen::draw_circle(screen::device(handle), centre_x, centre_y, radius, colour); });
}

float vga_random(void) { return screen::process_random_source().next(); }

int16_t vga_round_int(double value) {
    return called_from(SCREEN_CALLER_ADDRESS(), [&] { return screen::round_int(screen::Real(value)); });
}

double vga_sine(double radians) {
    return called_from(SCREEN_CALLER_ADDRESS(), [&] { return to_double(sine(screen::Real(radians))); });
}

double vga_cosine(double radians) {
    return called_from(SCREEN_CALLER_ADDRESS(), [&] { return to_double(cosine(screen::Real(radians))); });
}

void vga_end_program(void) { screen::end_program(); }

void vga_error_stop(uint8_t error_number) { screen::error_stop_at(error_number, SCREEN_CALLER_ADDRESS()); }
