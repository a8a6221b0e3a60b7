/*
 * Opens a pseudo-terminal and an error pipe, spawns the program on them, and leaves the reading to
 * a background thread that fills two strings until both streams end. The thread and the caller
 * share those strings, so each access takes mutex_; the stall switch is atomic instead, and the
 * pid and exit status are touched by the caller alone. Waiting for text or for the exit means
 * polling every 10 ms against a steady-clock deadline. Destruction ends the program first, then
 * joins the thread, then closes the descriptors it was reading.
 */
#include "tests/support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace e2e {

// An early return leaves pid_ at -1, so started() is false and no thread runs; descriptors already
// stored in members are left to the destructor.
PtyProgram::PtyProgram(const std::string& path, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment, PtySize size, Errors errors_to) {
    winsize window{};
    window.ws_col = static_cast<unsigned short>(size.columns);
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_xpixel = static_cast<unsigned short>(size.x_pixels);
    window.ws_ypixel = static_cast<unsigned short>(size.y_pixels);
    int slave = -1, errors[2];
    if (openpty(&master_, &slave, nullptr, nullptr, &window) != 0) return;
    // Close-on-exec keeps these numbers out of the program; the copies that dup2 makes on 0 to 2
    // do not carry the flag.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(slave);
        return;
    }
    error_pipe_ = errors[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, errors_to == Errors::terminal ? slave : errors[1], 2);
    std::vector<std::string> variables = {"PATH=/usr/bin:/bin", "TERM=xterm-256color"};
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into the strings themselves, so the list must be complete before the first
    // one is taken.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies must go, or the reads would not see the streams end when the program
    // closes its own.
    close(slave);
    close(errors[1]);
    if (pid_ > 0) collector_ = std::thread([this] { collect(); });
}

PtyProgram::~PtyProgram() {
    // The thread leaves its loop only when both streams have ended, so a running program is killed
    // before the join.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        wait_for_exit(10);
    }
    if (collector_.joinable()) collector_.join();
    if (master_ >= 0) close(master_);
    if (error_pipe_ >= 0) close(error_pipe_);
}

void PtyProgram::collect() {
    // The terminal reads EIO once the program and its descendants closed it.
    pollfd fds[2] = {{master_, POLLIN, 0}, {error_pipe_, POLLIN, 0}};
    int open_streams = 2;
    while (open_streams > 0) {
        // Even with no events asked for, poll reports a hang-up. The 20 ms limit lets a change of
        // stalled_ take effect without any traffic.
        fds[0].events = stalled_ ? 0 : POLLIN;
        if (poll(fds, 2, 20) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard lock(mutex_);
                (i == 0 ? output_ : errors_).append(buffer, static_cast<std::size_t>(got));
            } else {
                // poll skips a negative descriptor, so the ended stream is not reported again; the
                // member still holds the real number for closing.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
}

void PtyProgram::type(const std::string& bytes) {
    [[maybe_unused]] const ssize_t written = write(master_, bytes.data(), bytes.size());
}

bool PtyProgram::wait_for_output(const std::string& text, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The search covers everything received since the start, so text that arrived before the call
    // counts too.
    while (output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<int> PtyProgram::wait_for_exit(double seconds) {
    // A process can be reaped only once, so later calls get the stored status.
    if (status_ || pid_ <= 0) return status_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int wait_status = 0;
        if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
            status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
            return status_;
        }
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string PtyProgram::output() {
    std::lock_guard lock(mutex_);
    return output_;
}

std::string PtyProgram::errors() {
    std::lock_guard lock(mutex_);
    return errors_;
}

}  // namespace e2e
