// What the terminal must be given back when the process dies of a fatal
// signal: its input modes and its normal screen. The outputs record here what
// they have taken; a fatal signal handler gives it back with async-signal-safe
// calls only, then lets the signal take its course.
#pragma once

#include <termios.h>

namespace screen::terminal_restore {

// The input modes to put back on the terminal at fd.
void modes_taken(int fd, const termios& saved);
void modes_given_back();

// The alternate screen is up with the cursor hidden, on the terminal at fd.
void screen_taken(int fd);
void screen_given_back();

// The bytes that leave the alternate screen and show the cursor again.
extern const char leave_screen_bytes[];

// Installs the handlers of SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL once.
void install_fatal_signal_handlers();

// Gives back whatever is still taken; safe in a signal handler. The
// screen's bytes are written on the descriptor screen_taken named, waiting
// for the terminal as long as it takes.
void give_back_now();
// The same for the screen alone, for a terminal that did not take the
// bytes that leave it in time.
void give_back_screen_now();

}  // namespace screen::terminal_restore
