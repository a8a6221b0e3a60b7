// The host's requests to end a run on Windows, from the console's control
// events (platform.cpp) and from the messages of the session's end
// (session_end.cpp), taken as the POSIX signals they stand for.
#pragma once

namespace screen::platform {

// Keeps the first request for end_signal() and wakes the main thread; a
// second one ends the process at once, the terminal given back.
void request_end(int signal_number);

// Starts the thread whose hidden window hears that the session ends (a
// process that uses windows gets no console event for that) and that it is
// asked to close (taskkill without /f).
void watch_session_end();

}  // namespace screen::platform
