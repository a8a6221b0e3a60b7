// What the screen services need from the operating system, in one place:
// the standard streams, monotonic waits, the main thread's wait and wake,
// the host's signals and job control, removing a file and error locations
// (files put in place of others: replace_file.h; files opened by name:
// open_file.h; modules loaded at run time: module_loader.h). One implementation per system (posix/, windows/);
// nothing else in screen/ includes a system header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace screen::platform {

inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

// Called first thing in a run: the standard streams are open (on the null
// device where the parent left one closed) and pass their bytes unchanged.
void prepare_standard_streams();

// What a standard stream is connected to.
enum class StreamKind {
    console,      // a terminal or console a user types on or looks at
    null_device,  // never has a byte to read
    other,        // a file or a pipe
};
StreamKind stream_kind(int fd);

// Whether windows can be shown: an X or Wayland display named in the
// environment, the desktop on Windows.
bool display_available();

// A program started from the Windows desktop gets a console of its own,
// which would stand beside its window: gives that console back, so that the
// window alone shows, the standard streams then on the null device; true
// when it did. A console shared with the process that started this one (a
// start from a console or a script) stays, as do POSIX terminals.
bool leave_console_of_its_own();

// Writes every byte, going on after interruptions; stops early only when
// the stream is gone.
void write_all(int fd, std::string_view bytes);
// Writes UTF-8 text as write_all does, except to a Windows console, which
// is given its characters, whatever its code page.
void write_text(int fd, std::string_view text);

// The value of an environment variable as UTF-8 text (on Windows read in
// UTF-16, whatever the code page), nullptr when it is unset. The text
// stays valid until the process ends.
const char* environment_value(const char* name);

// Monotonic time in nanoseconds, the same clock on every thread.
std::int64_t monotonic_now_ns();
// Returns no earlier than the deadline, within a fraction of a millisecond.
void sleep_until_ns(std::int64_t deadline_ns);
// Called on a thread that paces by sleeping: its sleeps end as close to
// their deadlines as the system allows.
void prepare_waiting_thread();

// The main thread sleeps in wait_main until wake_main, input on input_fd,
// room on output_fd (-1 for none) or the timeout (-1 for none).
bool open_main_wake(std::string& reason);
// Safe on any thread and in a host signal's handler.
void wake_main();
struct MainWake {
    bool output_writable = false;
};
MainWake wait_main(int input_fd, int output_fd, int timeout_ms);

// The host's requests, as signals on POSIX, and on Windows as console
// control events and the messages of the session's end (logoff, shutdown,
// taskkill without /f: SIGTERM's). Every signal whose default action ends
// the process asks it to end, except the faults of its own code (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS), which the terminal's
// handler gives back and lets take their course: the first such request is kept for end_signal()
// and wakes the main thread, which ends the run; a second one ends the
// process at once, the terminal's modes and screen given back without
// waiting for it. A job-control stop (SIGTSTP, SIGTTIN, SIGTTOU) and the
// continue after one (SIGCONT) are kept for take_job_control(), a change of
// the terminal's size wakes the main thread. A signal the parent ignores
// stays ignored. SIGPIPE and SIGXFSZ are ignored, so that writing into a
// closed pipe or beyond the file-size limit is an error the writer sees.
void install_host_signal_handlers();
// The signal that asked the process to end, 0 while none has.
int end_signal();
// Ends the process at once as that signal asks, running no destructors:
// after SIGINT, SIGTERM and SIGHUP with status 128 + the signal number, after
// any other by the signal's own default action, so that the parent sees
// the wait status (a core dump included) it would have seen without a
// handler.
[[noreturn]] void end_by_signal(int signal_number);
// The bound of an end on a signal: after the time given the process ends
// as end_by_signal does, whatever the main thread waits for then, with the
// terminal's modes given back.
void end_by_signal_after(int signal_number, int timeout_ms);

struct JobControl {
    int stop_signal = 0;     // a job-control stop asked for, 0 for none
    bool continued = false;  // continued (SIGCONT) after a stop of any kind
};
// What job control asked for since the last call.
JobControl take_job_control();
// Stops the process as the stop signal does by default; returns once it
// has been continued (at once when the stop is not possible: a process
// group that no shell controls).
void stop_process(int stop_signal);

// A thread that never receives the host's requests, so that the main thread
// alone does.
std::thread start_thread_without_host_signals(std::function<void()> work);
// Ends the process at once with the status, running no destructors.
[[noreturn]] void exit_now(int status);

// Whether the file was there and is gone.
bool remove_file(const std::string& path);

// The offset of a code address from the start of the image that holds it,
// the same on every run despite address-space layout randomisation.
std::uint32_t image_offset(const void* address);

}  // namespace screen::platform
