/*
 * Runs a program on a pseudo-terminal of its own and lets a test type to it, signal it, resize it
 * and watch what it writes. The constructor builds the terminal, the error pipe and, if asked, a
 * separate input, spawns the program and starts a thread that gathers terminal output and errors
 * into two strings guarded by one mutex. The two waits poll for a stop or an end, then let that
 * thread catch up, so that output read after a successful wait includes what the program wrote
 * before it. The exit status is kept once seen, and later calls answer from it.
 */
#include "tests/support/pty_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace e2e {
namespace {

// Two ends of a connection on the loopback network: the program's in
// ends[0], the test's in ends[1].
bool connect_loopback(int ends[2]) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, so bind picks a free one, and getsockname writes it back
    // for the connect below.
    bool connected = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(listener, 1) == 0 &&
                     getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (connected) {
        ends[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connected = ends[0] >= 0 && connect(ends[0], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // One thread can do both ends: the kernel completes the connection into the listener's
        // queue, so connect returns before accept4 is called.
        if (connected) ends[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        connected = connected && ends[1] >= 0;
    }
    if (listener >= 0) close(listener);
    return connected;
}

}  // namespace

PtyProgram::PtyProgram(const std::string& path, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment, PtySize size, Errors errors_to,
                       Input input) {
    winsize window{};
    window.ws_col = static_cast<unsigned short>(size.columns);
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_xpixel = static_cast<unsigned short>(size.x_pixels);
    window.ws_ypixel = static_cast<unsigned short>(size.y_pixels);
    int slave = -1, errors[2], in[2] = {-1, -1};
    if (openpty(&master_, &slave, nullptr, nullptr, &window) != 0) return;
    // Close-on-exec keeps these ends out of the program, which gets only the copies dup2 makes as
    // 0, 1 and 2. A program holding the master itself would keep its own terminal from hanging up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    tcgetattr(master_, &initial_modes_);
    if (pipe2(errors, O_CLOEXEC) != 0 || (input == Input::pipe && pipe2(in, O_CLOEXEC) != 0) ||
        (input == Input::connection && !connect_loopback(in))) {
        close(slave);
        return;
    }
    error_pipe_ = errors[0];
    // Stays -1 when the input is the terminal, which makes close_input do nothing.
    input_pipe_ = in[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input == Input::terminal ? slave : in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, errors_to == Errors::terminal ? slave : errors[1], 2);
    // The program sees these variables and the caller's, and inherits none from the test's own
    // environment.
    std::vector<std::string> variables = {"PATH=/usr/bin:/bin", "TERM=xterm-256color"};
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into the strings of the vector, so it must be complete before the first is
    // taken and stay unchanged until the spawn.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new process group numbered by the program's own pid, apart from the test's
    // group.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies must go: while one is open, the terminal gives no EIO and the error pipe
    // no end of file, and collect would not finish.
    close(slave);
    close(errors[1]);
    if (in[0] >= 0) close(in[0]);
    // Started last, as the thread uses master_ and error_pipe_ without further checks.
    if (pid_ > 0) collector_ = std::thread([this] { collect(); });
}

// The order matters: the program is killed and reaped first, so that its streams can end and the
// collector can be joined, and the descriptors the collector polls are closed only after that.
PtyProgram::~PtyProgram() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        wait_for_exit(10);
    }
    close_input();
    if (collector_.joinable()) collector_.join();
    if (master_ >= 0) close(master_);
    if (error_pipe_ >= 0) close(error_pipe_);
}

void PtyProgram::collect() {
    // The terminal reads EIO once the program and its descendants closed it.
    pollfd fds[2] = {{master_, POLLIN, 0}, {error_pipe_, POLLIN, 0}};
    int open_streams = 2;
    while (open_streams > 0) {
        fds[0].events = stalled_ ? 0 : POLLIN;
        // The 20 ms limit brings the loop round to read stalled_ again even when nothing arrives.
        if (poll(fds, 2, 20) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[65536];
            // Read and kept under the lock, so that bytes the terminal no
            // longer holds are always in output_ (collect_the_rest).
            std::lock_guard lock(mutex_);
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? output_ : errors_).append(buffer, static_cast<std::size_t>(got));
            } else {
                // poll skips a negative descriptor and reports no events for it, so the other
                // stream is still served.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    collected_all_ = true;
}

void PtyProgram::collect_the_rest(bool ended) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // No real size equals npos, so the first pass can't match; a stopped program's output must be
    // unchanged across at least one 50 ms sleep.
    std::size_t collected = std::string::npos;
    while (!stalled_ && !collected_all_ && std::chrono::steady_clock::now() < until) {
        if (!ended) {
            // Stopped: nothing more comes once the terminal holds nothing
            // unread and the output has stayed the same a while.
            std::lock_guard lock(mutex_);
            int unread = 0;
            if (ioctl(master_, FIONREAD, &unread) == 0 && unread == 0 && output_.size() == collected) return;
            collected = output_.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ended ? 10 : 50));
    }
}

void PtyProgram::type(const std::string& bytes) {
    [[maybe_unused]] const ssize_t written = write(master_, bytes.data(), bytes.size());
}

bool PtyProgram::wait_for_output(const std::string& text, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Searches everything since the start, so text that came before the call matches at once.
    while (output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// An exit with 5 gives 5, an end by SIGTERM (15) gives 143, and a timeout gives nullopt with the
// program left running. waitpid reports an end only once, hence the stored status.
std::optional<int> PtyProgram::wait_for_exit(double seconds) {
    if (status_ || pid_ <= 0) return status_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int wait_status = 0;
        if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
            wait_status_ = wait_status;
            status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
            collect_the_rest(true);
            return status_;
        }
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> PtyProgram::wait_for_stop(double seconds) {
    if (status_ || pid_ <= 0) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int wait_status = 0;
        // WUNTRACED reports stops as well as ends. An end seen here is stored, so a later
        // wait_for_exit still returns it.
        if (waitpid(pid_, &wait_status, WNOHANG | WUNTRACED) == pid_) {
            const bool stopped = WIFSTOPPED(wait_status);
            if (!stopped) {
                wait_status_ = wait_status;
                status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
            }
            collect_the_rest(!stopped);
            if (stopped) return WSTOPSIG(wait_status);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PtyProgram::send_signal(int signal_number) {
    // Once the program is reaped its pid may belong to another process, so nothing is sent.
    if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

termios PtyProgram::modes() const {
    // A pseudo-terminal's modes are its program's side's, read through either side.
    termios now{};
    tcgetattr(master_, &now);
    return now;
}

void PtyProgram::resize(PtySize size) {
    winsize window{};
    window.ws_col = static_cast<unsigned short>(size.columns);
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_xpixel = static_cast<unsigned short>(size.x_pixels);
    window.ws_ypixel = static_cast<unsigned short>(size.y_pixels);
    ioctl(master_, TIOCSWINSZ, &window);
}

void PtyProgram::close_input() {
    if (input_pipe_ < 0) return;
    // A connection closed with data unread, or lingering for no time, is reset.
    const linger reset{1, 0};
    // On a pipe this call fails without effect, and the close is a plain end of file.
    setsockopt(input_pipe_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(input_pipe_);
    input_pipe_ = -1;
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
