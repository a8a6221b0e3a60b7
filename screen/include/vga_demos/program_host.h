/// \file
/// The program frame: reads the settings, opens the output, runs the program
/// on its own thread while the main thread presents the picture, and turns the
/// way the run ended into the exit status.
#pragma once

#include "vga_demos/config.h"

namespace screen {

class Screen;

/// What the program frame needs to know of a program.
struct ProgramInfo {
    const char* name;         ///< The window title; not null.
    const char* module_name;  ///< The name, up to 8 characters, an error stop's message prints; not null.
    /// A program that waits for the retrace bit itself gets no frame pacing.
    bool paces_itself = false;
};

/// A program's body: draws on the screen, polls a key once a frame, and ends
/// the run with end_program() (a return ends it too).
using ProgramBody = void (*)(Screen& screen);

/// Runs the program: reads the SCREEN_* environment settings, opens the
/// output (a window, the terminal or none), runs the body on the program
/// thread while this thread shows the picture, gives the display back and
/// returns the exit status for main to return: 0 for a normal end, the error
/// number after a run-time error stop's message, 255 after an integer
/// division by zero, 1 when the run could not start (the reason on standard
/// error) or its input failed, and 128 + the signal number for SIGINT,
/// SIGTERM or SIGHUP. Call it once a process, from main.
VGA_DEMOS_API int run_program(const ProgramInfo& info, ProgramBody body);

}  // namespace screen
