// A program of the build run on a pseudo-terminal of a given size, as on a
// user's terminal: standard input and output are the terminal, standard
// error a pipe. What it draws is collected; key bytes are typed into it.
#pragma once

#include <sys/types.h>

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
    // Starts the program; started() tells whether it runs.
    PtyProgram(const std::string& path, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment, PtySize size);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Types bytes on the terminal's keyboard.
    void type(const std::string& bytes);
    // Waits until the terminal has received text, for at most the time given.
    bool wait_for_output(const std::string& text, double seconds);
    // Waits for the end of the program: its exit status, or 128 + the signal
    // that ended it; none when it still runs after the time given.
    std::optional<int> wait_for_exit(double seconds);
    std::string output();
    std::string errors();

private:
    void collect();

    pid_t pid_ = -1;
    int master_ = -1, error_pipe_ = -1;
    std::mutex mutex_;
    std::string output_, errors_;
    std::thread collector_;
    std::optional<int> status_;
};

}  // namespace e2e
