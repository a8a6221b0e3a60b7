/* wave: bands of colour bent by a sine wave in Mode 13h, their palette
 * loaded through the DAC ports and turned by one entry at every vertical
 * retrace, until a key is pressed. A C program on the screen library. */
#include <stddef.h>

#include <vga_demos/vga_demos.h>

enum { first_colour = 64, colours = 64 };

/* Entries first_colour on: a ramp from red through yellow to green and
 * back, started `shift` entries along. */
static void load_palette(vga_screen* screen, int shift) {
    vga_port_out(screen, VGA_DAC_WRITE_INDEX_PORT, first_colour);
    for (int i = 0; i < colours; ++i) {
        const int step = (i + shift) % colours;
        const int level = step < colours / 2 ? step * 2 : (colours - 1 - step) * 2;
        vga_port_out(screen, VGA_DAC_DATA_PORT, (uint8_t)(63 - level));
        vga_port_out(screen, VGA_DAC_DATA_PORT, (uint8_t)level);
        vga_port_out(screen, VGA_DAC_DATA_PORT, 8);
    }
}

static void draw_bands(vga_screen* screen) {
    for (int16_t y = 0; y < 200; ++y) {
        const int16_t offset = vga_round_int(24.0 * vga_sine(y / 20.0));
        for (int16_t x = 0; x < 320; ++x) {
            vga_set_pixel(screen, x, y, (int16_t)(first_colour + (x + offset + 320) / 5 % colours));
        }
    }
}

static void wait_for_retrace(vga_screen* screen) {
    while ((vga_port_in(screen, VGA_INPUT_STATUS_PORT) & VGA_RETRACE_BIT) == 0) {
    }
}

static void wave(vga_screen* screen, void* user) {
    (void)user;
    vga_set_mode(screen, VGA_MODE_13H);
    draw_bands(screen);
    unsigned char key[2];
    for (int frame = 0;; ++frame) {
        wait_for_retrace(screen);
        load_palette(screen, frame);
        if (vga_poll_key(screen, key) > 0) vga_end_program();
    }
}

int main(void) {
    /* It waits for the retrace itself: no pacing of its frames. */
    const vga_program program = {"wave", "WAVE", 1};
    return vga_run(&program, wave, NULL);
}
