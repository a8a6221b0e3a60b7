// A program of the build run on a pseudo-terminal of a given size, as on a
// user's terminal: standard input and output are the terminal (standard
// input may be a pipe instead), standard error a pipe or the terminal too.
// What it draws is collected, unless the terminal is told to stall; key
// bytes are typed into it. The program runs in a process group of its own,
// as a shell's job does, so that it can be stopped.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct PtySize {
    int columns, rows;
    int x_pixels = 0, y_pixels = 0;  // 0: the terminal reports no pixel size
};

class PtyProgram {
public:
    enum class Errors { pipe, terminal };
    // Standard input: the terminal, a pipe the test holds open, or a
    // connection on the loopback network whose peer the test can reset.
    enum class Input { terminal, pipe, connection };

    // Starts the program; started() tells whether it runs.
    PtyProgram(const std::string& path, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment, PtySize size, Errors errors = Errors::pipe,
               Input input = Input::terminal);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Types bytes on the terminal's keyboard.
    void type(const std::string& bytes);
    // Waits until the terminal has received text, for at most the time given.
    bool wait_for_output(const std::string& text, double seconds);
    // Waits for the end of the program: its exit status, or 128 + the signal
    // that ended it; none when it still runs after the time given. Once it
    // has ended, output() and errors() hold all it wrote (unless the
    // terminal stalls), as do they once wait_for_stop has seen it stop.
    std::optional<int> wait_for_exit(double seconds);
    // The wait status of its end, once wait_for_exit has seen it.
    std::optional<int> wait_status() const { return wait_status_; }
    // Waits until it has stopped: the stop signal, or none when it has not.
    std::optional<int> wait_for_stop(double seconds);
    void send_signal(int signal_number);
    // The terminal's modes as the program found them, and as they are now.
    const termios& initial_modes() const { return initial_modes_; }
    termios modes() const;
    void resize(PtySize size);
    // Closes the pipe on standard input (Input::pipe): its end; for a
    // connection, resets it, so that reading it fails.
    void close_input();
    std::string output();
    std::string errors();
    // The terminal stops reading what the program writes, as one that
    // hangs does, until it reads on.
    void stall() { stalled_ = true; }
    void read_on() { stalled_ = false; }

private:
    void collect();
    // Waits, for a few seconds at most, until the collector has read what
    // the program wrote before it ended (both streams to their ends) or
    // stopped (nothing left unread).
    void collect_the_rest(bool ended);

    pid_t pid_ = -1;
    int master_ = -1, error_pipe_ = -1, input_pipe_ = -1;
    termios initial_modes_{};
    std::optional<int> wait_status_;
    std::mutex mutex_;
    std::string output_, errors_;
    std::thread collector_;
    std::optional<int> status_;
    std::atomic<bool> stalled_{false};
    std::atomic<bool> collected_all_{false};
};

}  // namespace e2e
