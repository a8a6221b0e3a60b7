/**
 * \file
 * The screen library's C interface: the emulated display (modes, pixels,
 * palette through the DAC ports, the retrace bit), the key poll, the ends of
 * a run, circles, random numbers and the real arithmetic's rules, for C
 * programs and other languages' foreign-function interfaces.
 *
 * A program hands its body to vga_run(), which shows the picture, runs the
 * body on a thread of its own and returns the exit status for main() to
 * return. The calls that end the run (vga_end_program(), vga_error_stop(),
 * and every call that stops with a run-time error) do not return: they
 * unwind the body's frames back to vga_run(). So the body and every C
 * function it calls must be compiled with unwind tables, which GCC and Clang
 * make with -fexceptions (the CMake package's targets and vga-demos.pc add it
 * to C compiles); the body must hold no resource that only a return would
 * release, and must not call the library from another thread or after
 * vga_run() has returned.
 */
#ifndef VGA_DEMOS_VGA_DEMOS_H
#define VGA_DEMOS_VGA_DEMOS_H

#include <stdint.h>

#include "vga_demos/config.h"

/** Marks a call that never returns. */
#if defined(__GNUC__)
#define VGA_NORETURN __attribute__((noreturn))
#else
#define VGA_NORETURN
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The display a body draws on; made by vga_run() for the length of the run. */
typedef struct vga_screen vga_screen;

/** The two graphics modes, by their BIOS mode numbers. */
enum vga_mode {
    /** 320 x 200 pixels, 256 colours from the 256-entry palette, 70 Hz. */
    VGA_MODE_13H = 0x13,
    /** 640 x 480 pixels, two colours (palette entries 0 and 15), 60 Hz. */
    VGA_MODE_11H = 0x11
};

/** The DAC's write index port: a write selects the palette entry the next
 *  three data writes fill, and drops an unfinished triple. */
#define VGA_DAC_WRITE_INDEX_PORT 0x3C8
/** The DAC's data port: red, green, then blue, six bits each (the top two
 *  bits of a value are ignored); the third write stores the entry and
 *  advances the write index. */
#define VGA_DAC_DATA_PORT 0x3C9
/** The input status port: reads show VGA_RETRACE_BIT during the vertical
 *  retrace, to the first read of each retrace interval only. */
#define VGA_INPUT_STATUS_PORT 0x3DA
/** The vertical retrace bit of the input status port. */
#define VGA_RETRACE_BIT 0x08

/** Run-time error number: a call with an argument out of its range. */
#define VGA_ILLEGAL_FUNCTION_CALL 5
/** Run-time error number: a result too large, infinite or not a number. */
#define VGA_OVERFLOW 6
/** Run-time error number: a non-zero value divided by zero. */
#define VGA_DIVISION_BY_ZERO 11

/** What vga_run() needs to know of a program. */
typedef struct vga_program {
    /** The window's title; not NULL. */
    const char* name;
    /** The name an error stop's message prints, up to 8 characters; not NULL. */
    const char* module_name;
    /** Non-zero for a program that waits for the retrace bit itself: its
     *  frames get no pacing from the key poll. */
    int paces_itself;
} vga_program;

/** A program's body: draws on the screen, polls keys once a frame, and ends
 *  the run with vga_end_program() (a return from it ends the run too). */
typedef void (*vga_body)(vga_screen* screen, void* user);

/**
 * Runs a program: reads the SCREEN_* environment settings, opens the output
 * (a window, the terminal or none), calls body(screen, user) on the program
 * thread while this thread shows the picture, gives the display back and
 * returns the exit status: 0 for a normal end, the error number for a
 * run-time error stop (after its message on standard output), 1 when the run
 * could not start (the reason on standard error) or its input failed, and
 * 128 + the signal number for SIGINT, SIGTERM or SIGHUP. Call it once, from
 * main(); program and body must not be NULL.
 */
VGA_DEMOS_API int vga_run(const vga_program* program, vga_body body, void* user);

/**
 * Enters VGA_MODE_13H or VGA_MODE_11H: clears the picture, loads the mode's
 * default palette, resets the clipping to the whole screen and the current
 * point, and restarts the refresh timeline. Nothing happens when the mode is
 * already set. Any other mode number stops with VGA_ILLEGAL_FUNCTION_CALL.
 */
VGA_DEMOS_API void vga_set_mode(vga_screen* screen, int mode);

/**
 * Sets the pixel at (x, y) and makes it the current point. In Mode 13h the
 * pixel takes the colour's low eight bits (a palette index); in Mode 11h any
 * non-zero colour sets it. A point off the screen changes nothing but the
 * current point; in text mode the call stops with VGA_ILLEGAL_FUNCTION_CALL.
 */
VGA_DEMOS_API void vga_set_pixel(vga_screen* screen, int16_t x, int16_t y, int16_t colour);

/** Writes a byte to a port: the DAC's write index and data ports (the write
 *  index wraps from 255 to 0); writes to other ports are ignored. */
VGA_DEMOS_API void vga_port_out(vga_screen* screen, uint16_t port, uint8_t value);

/** Reads a byte from a port: the input status port gives the retrace bit;
 *  other ports read as 0. */
VGA_DEMOS_API uint8_t vga_port_in(vga_screen* screen, uint16_t port);

/**
 * The once-a-frame key poll. Stores the waiting key's bytes in key and
 * returns how many there are: 0 when no key is waiting, 1 for a character
 * key (its code), 2 for an extended key (0, then its scan code). Ends the run
 * at the end of standard input, when the window is closed and after the
 * frame limit of SCREEN_FRAMES. By default each poll first waits for the
 * next retrace interval, so that a frame lasts one refresh.
 */
VGA_DEMOS_API int vga_poll_key(vga_screen* screen, unsigned char key[2]);

/**
 * Draws the outline of the circle around (centre_x, centre_y) with the
 * radius rounded to nearest, scaled to the mode's pixel aspect, in the
 * colour (-1: the mode's default foreground), clipped to the screen; the
 * centre becomes the current point. Stops with VGA_ILLEGAL_FUNCTION_CALL in
 * text mode, for a colour below -1 or a negative radius, and with
 * VGA_OVERFLOW for a radius that rounds to 32768 or more.
 */
VGA_DEMOS_API void vga_draw_circle(vga_screen* screen, int16_t centre_x, int16_t centre_y, float radius,
                                   int16_t colour);

/** The process's next pseudo-random number, in [0, 1): the same sequence on
 *  every run. */
VGA_DEMOS_API float vga_random(void);

/** Rounds to the nearest whole number, ties to even. A result outside -32768
 *  to 32767 (or a value that is not a number) stops with VGA_OVERFLOW. */
VGA_DEMOS_API int16_t vga_round_int(double value);

/** The sine of an angle in radians, computed in the extended format and
 *  rounded to double once: the same on every host. A result that is not a
 *  number (an infinite angle) stops with VGA_OVERFLOW. */
VGA_DEMOS_API double vga_sine(double radians);

/** The cosine, as vga_sine() gives the sine. */
VGA_DEMOS_API double vga_cosine(double radians);

/** Ends the run as a key press does: the display returns to text mode and
 *  vga_run() returns 0. Only on the program thread, inside the body. */
VGA_DEMOS_API VGA_NORETURN void vga_end_program(void);

/** Stops the run with a run-time error: vga_run() prints the error's message
 *  with the address of this call and returns error_number (a number other
 *  than 5, 6 or 11 prints "Unprintable error"). Only on the program thread,
 *  inside the body. */
VGA_DEMOS_API VGA_NORETURN void vga_error_stop(uint8_t error_number);

#ifdef __cplusplus
}
#endif

#endif
