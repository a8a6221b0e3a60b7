/// \file
/// How a run ends: end_program, error_stop and the fatal integer-division stop
/// unwind to the program frame by throwing one of these types.
#pragma once

#include <cstdint>
#include <optional>

#include "vga_demos/config.h"

namespace screen {

// The types below deliberately do not derive from std::exception, so that no
// catch clause in program code can swallow the end of the run.

/// The end of the run: the display returns to text mode. Status 0 for a
/// normal end; 1 when the run cannot go on (its input failed).
struct VGA_DEMOS_API ProgramEnd {
    int exit_status = 0;  ///< The process's exit status.
    int input_error = 0;  ///< why standard input failed, an errno value
};

/// A run-time error stop with its error number and the location of the failing
/// operation (a code address of this process, printed as XXXX:XXXX).
struct VGA_DEMOS_API RunTimeError {
    std::uint8_t error_number;  ///< 5, 6 or 11 (illegal_function_call, overflow_error, division_by_zero).
    std::uint32_t location;     ///< The failing call's offset in its image, printed as two 16-bit halves.
};

/// Integer division or MOD by zero: a fatal stop with its own message.
struct VGA_DEMOS_API IntegerDivideByZero {};

/// How a program's body ended: the exit status, and the stop whose message is
/// still to be written when it ended in one, or why standard input failed.
struct BodyEnd {
    int exit_status = 0;                     ///< The process's exit status.
    int input_error = 0;                     ///< Why standard input failed, an errno value; 0 if it did not.
    std::optional<RunTimeError> error_stop;  ///< The run-time error the body stopped with, if any.
    bool integer_divide = false;             ///< The body stopped on an integer division by zero.
    /// Whether the end has a message still to be written.
    bool has_message() const { return error_stop.has_value() || integer_divide; }
};

class Screen;

/// Runs a program's body and returns how it ended, whichever way that was.
VGA_DEMOS_API BodyEnd run_to_end(Screen& screen, void (*body)(Screen&));

/// Run-time error 5, "Illegal function call": an argument out of its range.
inline constexpr std::uint8_t illegal_function_call = 5;
/// Run-time error 6, "Overflow": a result too large, infinite or not a number.
inline constexpr std::uint8_t overflow_error = 6;
/// Run-time error 11, "Division by zero": a non-zero value divided by zero.
inline constexpr std::uint8_t division_by_zero = 11;

/// Ends the program as a key press does: unwinds the body to the program
/// frame, which returns status 0. Only on the program thread, inside a body
/// that run_program or run_to_end runs.
[[noreturn]] VGA_DEMOS_API void end_program();

/// The code address a call returns to, which names the call in an error
/// stop's message. WebAssembly code has no address the program can read, so
/// there every call is named 0.
#if defined(__wasm__)
#define SCREEN_CALLER_ADDRESS() static_cast<const void*>(nullptr)
#else
#define SCREEN_CALLER_ADDRESS() __builtin_return_address(0)
#endif

/// Stops with a run-time error: unwinds the body to the program frame, which
/// prints "<message> in module <module> at address XXXX:XXXX" and returns the
/// error number as the exit status. The location recorded is the caller's
/// code address, so the message identifies the failing call. A number other
/// than 5, 6 or 11 prints "Unprintable error". Only on the program thread.
[[noreturn]] VGA_DEMOS_API void error_stop(std::uint8_t error_number);

/// The same, for an operation that names its own caller's address.
[[noreturn]] VGA_DEMOS_API void error_stop_at(std::uint8_t error_number, const void* location);

/// Ends the program with the fatal integer-division message and status 255.
/// Only on the program thread.
[[noreturn]] VGA_DEMOS_API void integer_divide_stop();

}  // namespace screen
