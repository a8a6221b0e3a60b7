// The program frame: reads the settings, opens the output, runs the program
// on its own thread while the main thread presents the picture, and turns the
// way the run ended into the exit status.
#pragma once

#include "vga_demos/config.h"

namespace screen {

class Screen;

struct ProgramInfo {
    const char* name;         // the window title
    const char* module_name;  // the 8 characters error messages print
    // A program that waits for the retrace bit itself gets no frame pacing.
    bool paces_itself = false;
};

using ProgramBody = void (*)(Screen& screen);

// Runs the program and returns the process exit status.
VGA_DEMOS_API int run_program(const ProgramInfo& info, ProgramBody body);

}  // namespace screen
