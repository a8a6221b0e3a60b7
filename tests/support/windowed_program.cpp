/*
 * Starts a program with the chosen kind of standard input and sends its output and errors to two
 * files, so that nobody has to drain pipes while it runs. The object owns the process, the
 * terminal's master side and the pipe's write end, and the destructor releases what is still held.
 * The end of the program is found by waitpid calls that do not block; the one that succeeds stores
 * the status, which later questions are answered from.
 */
#include "tests/support/windowed_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/run_process.h"

namespace e2e {
namespace {

// A file that cannot be opened gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

WindowedProgram::WindowedProgram(const std::string& name, const std::string& display, const std::string& directory,
                                 const std::map<std::string, std::string>& environment, Input input)
    : out_path_(directory + "/out"), err_path_(directory + "/err") {
    int console = -1;
    if (input == Input::keyboard) {
        // O_NOCTTY keeps this from becoming the caller's controlling terminal. The master stays
        // open as long as the object, since closing it would hang up the program's input.
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) return;
        console = open(ptsname(terminal_), O_RDWR | O_NOCTTY);
    } else if (input == Input::null_device) {
        console = open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        // While the write end is held and nothing is written, the program's reads find neither
        // bytes nor an end of file.
        console = ends[0];
        input_pipe_ = ends[1];
    }
    if (console < 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, console, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = program_path(name);
    std::vector<std::string> variables = {"PATH=/usr/bin:/bin", "DISPLAY=" + display};
    for (const auto& [variable, value] : environment) variables.push_back(variable + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), nullptr};
    // The pid is unspecified after a failed spawn, so it is set back to the value started() takes
    // as not running.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(console);
}

WindowedProgram::~WindowedProgram() {
    // running() also reaps a program that has just ended, so the kill cannot hit a stranger that
    // was given its number.
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
    close_input();
}

void WindowedProgram::close_input() {
    if (input_pipe_ >= 0) close(input_pipe_);
    // With the member reset, a second call, such as the destructor's, does nothing.
    input_pipe_ = -1;
}

std::optional<int> WindowedProgram::wait(double timeout_s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    // The exit is polled before the clock is read, so even a timeout of 0 looks once.
    while (!status_ && !poll_exit() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return status_;
}

void WindowedProgram::signal(int signal_number) { kill(pid_, signal_number); }

// The file is read anew at each call, so a running program's output so far can be seen.
std::string WindowedProgram::out() const { return contents(out_path_); }
std::string WindowedProgram::err() const { return contents(err_path_); }

bool WindowedProgram::poll_exit() {
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return true;
}

}  // namespace e2e
