/*
 * Ends a program's body by exceptions: the stop functions throw, and run_to_end turns the three
 * kinds it knows into a BodyEnd. A body that simply returns leaves the BodyEnd as constructed, and
 * other exceptions pass through.
 */
#include "vga_demos/program_end.h"

#include "screen/platform/platform.h"

namespace screen {

void end_program() { throw ProgramEnd{}; }

BodyEnd run_to_end(Screen& screen, void (*body)(Screen&)) {
    BodyEnd end;
    try {
        body(screen);
    } catch (const ProgramEnd& program_end) {
        end.exit_status = program_end.exit_status;
        end.input_error = program_end.input_error;
    } catch (const RunTimeError& error) {
        end.error_stop = error;
        end.exit_status = error.error_number;
    } catch (const IntegerDivideByZero&) {
        end.integer_divide = true;
        end.exit_status = 255;
    }
    return end;
}

// Kept out of line so that it has a call of its own, whose address locates the error.
__attribute__((noinline)) void error_stop(std::uint8_t error_number) {
    error_stop_at(error_number, SCREEN_CALLER_ADDRESS());
}

void error_stop_at(std::uint8_t error_number, const void* location) {
    throw RunTimeError{error_number, platform::image_offset(location)};
}

void integer_divide_stop() { throw IntegerDivideByZero{}; }

}  // namespace screen
