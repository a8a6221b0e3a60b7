// The texts a run writes to standard output when it fails: the run-time
// error stop with its prompt, the integer-division stop and the start-up
// failures. Lines end in CR LF, as on the PC console.
#pragma once

#include <cstdint>
#include <string>

#include "vga_demos/program_end.h"

namespace screen {

class Screen;

inline constexpr const char* initialization_failure = "Error during run-time initialization";
inline constexpr const char* out_of_memory = "Out of memory";

// The message text of a run-time error number.
const char* error_message(std::uint8_t error_number);

// The line that names the error, the module and the failing location,
// framed by CR LF.
std::string error_stop_text(const RunTimeError& error, const char* module_name);

// Writes the error stop to the output file descriptor; on a console it then
// prompts and waits for a new key press from the screen's keyboard.
void report_error_stop(Screen& screen, int out_fd, const RunTimeError& error, const char* module_name);

std::string integer_divide_text();
std::string startup_failure_text(const char* message);

// Writes the message of a body's end to the descriptor: the error stop (with
// its prompt on a console) or the integer-division stop; nothing otherwise.
void report_body_end(Screen& screen, int out_fd, const BodyEnd& end, const char* module_name);

// A start-up failure: the reason, if any, on standard error and the message
// on standard output; returns the exit status, 1.
int report_startup_failure(const char* message, const std::string& reason);

// Writes every byte, retrying short writes; gives up silently when the
// descriptor is closed, as there is nowhere left to report to.
void write_all(int fd, const std::string& bytes);

}  // namespace screen
