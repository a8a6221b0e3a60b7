// A program started for a window test: a pseudo-terminal as its standard
// input, so that it reads the keyboard (or a pipe that stays silent until
// closed, so that its picture stays as its first key poll left it, or
// /dev/null, as a desktop's menu starts a program), a display, and its
// standard output and error kept in files.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

namespace e2e {

class WindowedProgram {
public:
    enum class Input { keyboard, silent_pipe, null_device };

    WindowedProgram(const std::string& name, const std::string& display, const std::string& directory,
                    const std::map<std::string, std::string>& environment = {}, Input input = Input::keyboard);
    ~WindowedProgram();
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() { return started() && !status_ && !poll_exit(); }
    // The exit status (128 + the signal for a signal), once the program ended
    // within the timeout.
    std::optional<int> wait(double timeout_s);
    void signal(int signal_number);
    // Ends the silent pipe: the program's next key poll ends the run.
    void close_input();
    std::string out() const;
    std::string err() const;

private:
    bool poll_exit();

    std::string out_path_, err_path_;
    int terminal_ = -1;
    int input_pipe_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace e2e
