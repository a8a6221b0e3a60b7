// A program for the whole-program tests that ends in the way its argument
// names, through the same program frame as the demos. Each way is a function
// of its own, as the failing calls of a program are.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "vga_demos/program_host.h"
#include "vga_demos/real.h"
#include "vga_demos/screen.h"

namespace {

using screen::Real;
using screen::Screen;

[[gnu::noinline]] void overflow_in_graphics(Screen& screen) {
    screen.set_mode(screen::ScreenMode::Mode13);
    screen.set_pixel(1, 1, 4);
    screen::round_int(Real(40000));
}

[[gnu::noinline]] void pixel_in_text_mode(Screen& screen) { screen.set_pixel(0, 0, 1); }

[[gnu::noinline]] void overflow(Screen&) { screen::round_int(Real(32767.5)); }

[[gnu::noinline]] void divide_by_zero(Screen&) { Real(1) / Real(0); }

[[gnu::noinline]] void integer_divide_by_zero(Screen&) { screen::int_div(1, 0); }

// A picture to watch until a key, then the error stop with its prompt.
[[gnu::noinline]] void stripes_then_stop(Screen& screen) {
    screen.set_mode(screen::ScreenMode::Mode13);
    for (std::int16_t y = 0; y < 200; ++y) {
        for (std::int16_t x = 0; x < 320; ++x) screen.set_pixel(x, y, static_cast<std::int16_t>(x / 20 + 1));
    }
    while (screen.poll_key().empty()) {
    }
    screen::error_stop(screen::illegal_function_call);
}

// A white picture to measure where it is shown, until a key ends the run.
[[gnu::noinline]] void white_until_key(Screen& screen) {
    screen.set_mode(screen::ScreenMode::Mode13);
    for (std::int16_t y = 0; y < 200; ++y) {
        for (std::int16_t x = 0; x < 320; ++x) screen.set_pixel(x, y, 15);
    }
    while (screen.poll_key().empty()) {
    }
}

const char* report_path = "";

// What a descriptor is: "closed", "null" (the null device), "pipe" or "other".
std::string descriptor_kind(int fd) {
    struct stat opened {};
    struct stat null_device {};
    if (fstat(fd, &opened) != 0) return "closed";
    if (S_ISCHR(opened.st_mode) && stat("/dev/null", &null_device) == 0 && opened.st_rdev == null_device.st_rdev) {
        return "null";
    }
    return S_ISFIFO(opened.st_mode) ? "pipe" : "other";
}

// Writes what descriptors 0, 1 and 2 are into the file the second argument
// names, as "0:pipe 1:null 2:pipe".
[[gnu::noinline]] void report_descriptors(Screen&) {
    std::ofstream report(report_path);
    for (int fd = 0; fd <= 2; ++fd) report << (fd > 0 ? " " : "") << fd << ":" << descriptor_kind(fd);
}

struct Way {
    const char* name;
    void (*run)(Screen& screen);
};

constexpr Way ways[] = {
    {"graphics-overflow", overflow_in_graphics},   {"text-pixel", pixel_in_text_mode},
    {"overflow", overflow},                        {"divide", divide_by_zero},
    {"integer-divide", integer_divide_by_zero},    {"stripes-then-stop", stripes_then_stop},
    {"white-until-key", white_until_key},          {"report-descriptors", report_descriptors},
};

const char* how = "";

void probe_main(Screen& screen) {
    for (const Way& way : ways) {
        if (std::strcmp(how, way.name) == 0) way.run(screen);
    }
    screen::end_program();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) how = argv[1];
    if (argc > 2) report_path = argv[2];
    return screen::run_program({"stop_probe", "STOPPROB", false}, probe_main);
}
