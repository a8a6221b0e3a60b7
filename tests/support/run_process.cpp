/*
 * Spawns a program with posix_spawn on three fresh pipes and a small environment, polls its output
 * and error until both streams end, and only then reaps it. The same loop sends the requested
 * signal and enforces the time limit, so both act only while a stream is open. A failed start
 * returns the default result, with status -1.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace e2e {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string program_path(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name; }
std::string probe_path(const std::string& name) { return std::string(PROBE_DIR) + "/" + name; }

ProcessResult run_process(const std::string& path, const ProcessOptions& options) {
    ProcessResult result;
    int in[2], out[2], err[2];
    // Close-on-exec keeps the ends used here out of the program, while dup2 leaves the flag off
    // its copies. An inherited in[1] would keep standard input from ever ending.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdin_kind == Stdin::dev_null) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // File actions run in the order they were added, so a closed 0, 1 or 2 overrides its
    // redirection above.
    for (const int fd : options.closed_descriptors) posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> variables = {"PATH=/usr/bin:/bin"};
    for (const char* keep : {"HOME", "TMPDIR"}) {
        if (const char* value = std::getenv(keep)) variables.push_back(std::string(keep) + "=" + value);
    }
    for (const auto& [name, value] : options.environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into the strings, so variables must be complete by now: a later push_back
    // could move them.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {path};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // A signal ignored here is ignored in the program from its start.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    std::vector<struct sigaction> kept(options.ignored_signals.size());
    for (std::size_t i = 0; i < kept.size(); ++i) sigaction(options.ignored_signals[i], &ignore, &kept[i]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    // Signal dispositions belong to the whole process, so the caller's are put back whether or not
    // the spawn worked.
    for (std::size_t i = 0; i < kept.size(); ++i) sigaction(options.ignored_signals[i], &kept[i], nullptr);
    posix_spawn_file_actions_destroy(&actions);
    // A write end left open here would keep the reads below from ever seeing the end of the
    // stream.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return result;
    }
    if (options.stdin_kind == Stdin::bytes) {
        [[maybe_unused]] const ssize_t written = write(in[1], options.stdin_bytes.data(), options.stdin_bytes.size());
    }
    if (options.stdin_kind != Stdin::open_pipe) close(in[1]);

    const auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_streams = 2;
    for (const int broken : options.broken_descriptors) {
        if (broken != 1 && broken != 2) continue;
        // Descriptor 1 is fds[0] and 2 is fds[1]. poll skips a negative fd, so the broken stream
        // stays empty in the result.
        close(fds[broken - 1].fd);
        fds[broken - 1].fd = -1;
        --open_streams;
    }
    while (open_streams > 0) {
        if (options.signal_number && !signalled && seconds_since(start) >= options.signal_after_s) {
            kill(pid, *options.signal_number);
            signalled = true;
        }
        if (seconds_since(start) > options.timeout_s) {
            result.timed_out = true;
            // The loop then reads on to the ends of the streams. The process is not reaped yet, so
            // a repeated kill cannot hit a reused number.
            kill(pid, SIGKILL);
        }
        // Waits 20 ms at most, so that a silent program still gets its signal and its limit.
        if (poll(fds, 2, 20) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (options.stdin_kind == Stdin::open_pipe) close(in[1]);
    for (const pollfd& stream : fds) {
        if (stream.fd >= 0) close(stream.fd);
    }
    // A run killed at the time limit gives 128 + 9 = 137.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

}  // namespace e2e
