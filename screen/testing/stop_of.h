// For tests of error stops: the run-time error an operation stops with.
#pragma once

#include <functional>

#include "vga_demos/program_end.h"

namespace screen::testing {

// The error number the operation stops with, or 0 when it completes.
inline int stop_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const RunTimeError& error) {
        return error.error_number;
    }
    return 0;
}

}  // namespace screen::testing
