// What an output provides: where the picture of the screen is shown and where
// key presses come from. A new output is one class implementing this and one
// line in the program host. Every method is called on the process's main
// thread, never on the program's.
#pragma once

#include <string>

#include "vga_demos/screen.h"

namespace screen {

class Output {
public:
    virtual ~Output() = default;

    // Called when the screen enters a graphics mode, also when it switches
    // from one graphics mode to the other.
    virtual void enter_graphics(ScreenMode mode) = 0;
    // Called when the screen returns to text mode at the end of the run:
    // give the display back. A wait for it ends when the process is asked
    // to end (platform::end_signal()), which then goes on in end_on_signal.
    virtual void leave_graphics() = 0;
    // Called at the start of every retrace interval while a graphics mode is
    // set, when wants_refresh() says so: show the picture as it stands.
    virtual void present(const Screen& screen) = 0;
    // Called at least once per refresh, and whenever the main thread wakes:
    // turn host input into key pairs for the keyboard queue, and ask the
    // program to close when the user closed the output.
    virtual void pump_input(Screen& screen) = 0;
    // Whether the main thread must wake for every refresh.
    virtual bool wants_refresh() const = 0;
    // Whether the output lost its picture (uncovered, resized) and must be
    // drawn again at once, not at the next refresh, which does not come
    // while a program on the virtual clock waits for its input.
    virtual bool needs_redraw() const { return false; }
    // A descriptor the main thread also waits on, -1 for none: pump_input
    // is called when it becomes readable.
    virtual int input_fd() const { return -1; }
    // The longest the main thread may sleep before pump_input must run
    // again (a key sequence that is still incomplete), -1 for no limit.
    virtual int input_timeout_ms() const { return -1; }
    // A descriptor with a picture still being written to it, -1 for none:
    // when it becomes writable the main thread calls resume_output.
    virtual int output_fd() const { return -1; }
    virtual void resume_output() {}
    // Whether the output has a keyboard of its own (a window's), which can
    // stand in for a standard input that holds nothing to read: a program
    // started from a desktop's menu gets /dev/null there.
    virtual bool has_own_keyboard() const { return false; }
    // Whether the picture is drawn on standard output, where a message
    // written during the picture would be lost: an error stop then returns
    // to text mode before it writes its message.
    virtual bool draws_on_standard_output() const { return false; }
    // Checked by the main thread once a pass: why the output cannot show the
    // picture (its window could not be made), "" while it can. The run then
    // ends as a start-up failure with this reason.
    virtual std::string failure() const { return {}; }
    // Called last, at the end of the run, after leave_graphics: give back
    // what opening took.
    virtual void close() {}
    // Called instead of leave_graphics and close when the process ends on a
    // signal: give the display back and what opening took, waiting for it
    // for at most the time given.
    virtual void end_on_signal(int timeout_ms) {
        static_cast<void>(timeout_ms);
        leave_graphics();
        close();
    }
    // Called before the process stops for job control (Ctrl+Z), and after it
    // has been continued, also after a stop it could not see (SIGSTOP): give
    // the display back for the while; take it again and draw the whole
    // picture anew.
    virtual void suspend() {}
    virtual void resume() {}
};

}  // namespace screen
