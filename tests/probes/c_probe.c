/* A C program on the library's C interface for the whole-program tests: it
 * draws, or ends in the way its argument names, from a few C frames deep, so
 * that every end passes through C code on its way out. */
#include <string.h>

#include "vga_demos/vga_demos.h"

/* Palette entry 1 through the DAC, pixels of colours 1 and 200, the wait for
 * a retrace interval, then frames until a key. */
static void draw(vga_screen* screen) {
    vga_set_mode(screen, VGA_MODE_13H);
    vga_port_out(screen, VGA_DAC_WRITE_INDEX_PORT, 1);
    vga_port_out(screen, VGA_DAC_DATA_PORT, 63);
    vga_port_out(screen, VGA_DAC_DATA_PORT, 32);
    vga_port_out(screen, VGA_DAC_DATA_PORT, 0x40 | 5);
    for (int16_t x = 0; x < 320; ++x) vga_set_pixel(screen, x, 10, 1);
    vga_set_pixel(screen, 5, 20, 200);
    vga_draw_circle(screen, 160, 100, 50.0f, 2);
    while ((vga_port_in(screen, VGA_INPUT_STATUS_PORT) & VGA_RETRACE_BIT) == 0) {
    }
    unsigned char key[2];
    for (;;) {
        if (vga_poll_key(screen, key) > 0) vga_end_program();
    }
}

__attribute__((noinline)) static void stop(vga_screen* screen) {
    (void)screen;
    vga_error_stop(VGA_OVERFLOW);
}

__attribute__((noinline)) static void round_too_large(vga_screen* screen) {
    (void)screen;
    vga_round_int(40000.0);
}

__attribute__((noinline)) static void round_too_small(vga_screen* screen) {
    (void)screen;
    vga_round_int(-40000.0);
}

__attribute__((noinline)) static void bad_mode(vga_screen* screen) { vga_set_mode(screen, 0x12); }

__attribute__((noinline)) static void text_pixel(vga_screen* screen) { vga_set_pixel(screen, 0, 0, 1); }

__attribute__((noinline)) static void negative_radius(vga_screen* screen) {
    vga_set_mode(screen, VGA_MODE_11H);
    vga_draw_circle(screen, 10, 10, -1.0f, 1);
}

static void end(vga_screen* screen) {
    (void)screen;
    vga_end_program();
}

static void return_from_body(vga_screen* screen) { (void)screen; }

struct way {
    const char* name;
    void (*run)(vga_screen* screen);
};

static const struct way ways[] = {
    {"draw", draw},
    {"stop", stop},
    {"round", round_too_large},
    {"round-elsewhere", round_too_small},
    {"mode", bad_mode},
    {"text-pixel", text_pixel},
    {"radius", negative_radius},
    {"end", end},
    {"return", return_from_body},
};

/* Three frames between the body and the way it ends. */
__attribute__((noinline)) static void nest(vga_screen* screen, const struct way* way, int depth) {
    if (depth == 0) {
        way->run(screen);
        return;
    }
    nest(screen, way, depth - 1);
}

static void body(vga_screen* screen, void* user) {
    const char* how = user;
    for (size_t i = 0; i < sizeof ways / sizeof ways[0]; ++i) {
        if (strcmp(how, ways[i].name) == 0) nest(screen, &ways[i], 3);
    }
}

int main(int argc, char** argv) {
    const vga_program program = {"c_probe", "CPROBE", 0};
    return vga_run(&program, body, argc > 1 ? argv[1] : "");
}
