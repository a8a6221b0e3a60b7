#include "screen/platform/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "screen/platform/terminal.h"

namespace screen::platform {
namespace {

// The host's plain requests to end, whose status is 128 + the signal.
constexpr int plain_end_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Every other signal whose default action ends the process and that the
// program's own code does not cause.
constexpr int other_end_signals[] = {
    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#if defined(SIGPOLL)
    SIGPOLL,
#elif defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

std::atomic<int> requested_end{0};
std::atomic<int> requested_stop{0};
std::atomic<bool> continued{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler stores these");

// The main thread sleeps on this pipe: the program thread writes to it when
// it has finished, the signal handler when a signal arrived.
int main_wake_pipe[2] = {-1, -1};

bool is_plain_end_signal(int signal_number) {
    for (int plain : plain_end_signals) {
        if (plain == signal_number) return true;
    }
    return false;
}

bool is_stop_signal(int signal_number) {
    for (int stop : stop_signals) {
        if (stop == signal_number) return true;
    }
    return false;
}

// The signals the main thread alone receives.
std::vector<int> main_thread_signals() {
    std::vector<int> signals(std::begin(plain_end_signals), std::end(plain_end_signals));
    signals.insert(signals.end(), std::begin(other_end_signals), std::end(other_end_signals));
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) signals.push_back(real_time);
    signals.insert(signals.end(), std::begin(stop_signals), std::end(stop_signals));
    signals.push_back(SIGCONT);
    signals.push_back(SIGWINCH);
    return signals;
}

void on_signal(int signal_number) {
    if (is_stop_signal(signal_number)) {
        requested_stop.store(signal_number);
    } else if (signal_number == SIGCONT) {
        continued.store(true);
    } else if (signal_number != SIGWINCH) {
        // A second request is one not to wait for the first any longer.
        if (int first = 0; !requested_end.compare_exchange_strong(first, signal_number)) {
            give_back_terminal(0);
            end_by_signal(signal_number);
        }
    }
    wake_main();
}

// Whether the signal still has its default action: one the parent set to
// be ignored (as nohup does for SIGHUP and a shell for a background job's
// SIGINT) stays ignored, and one a library took (a profiler's SIGPROF) stays
// its.
bool has_default_action(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_DFL;
}

sigset_t main_thread_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : main_thread_signals()) sigaddset(&set, signal_number);
    return set;
}

}  // namespace

// Opens the null device on descriptors 0, 1 and 2 that the parent left
// closed; otherwise the next descriptor made (the wake-up pipe, a
// recording) would take their place, and the key poll would read it or
// messages would be written into it.
void prepare_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so this is the lowest free descriptor: fd.
        [[maybe_unused]] const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

StreamKind stream_kind(int fd) {
    if (isatty(fd) == 1) return StreamKind::console;
    struct stat opened {};
    struct stat null_device {};
    if (fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) && stat("/dev/null", &null_device) == 0 &&
        opened.st_rdev == null_device.st_rdev) {
        return StreamKind::null_device;
    }
    return StreamKind::other;
}

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

bool leave_console_of_its_own() { return false; }

void write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void write_text(int fd, std::string_view text) { write_all(fd, text); }

const char* environment_value(const char* name) { return std::getenv(name); }

std::int64_t monotonic_now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void sleep_until_ns(std::int64_t deadline_ns) {
    const timespec deadline{static_cast<time_t>(deadline_ns / 1'000'000'000),
                            static_cast<long>(deadline_ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void prepare_waiting_thread() {
#if defined(__linux__)
    // Sleeps end within a few microseconds of their deadline.
    prctl(PR_SET_TIMERSLACK, 1UL);
#endif
}

bool open_main_wake(std::string& reason) {
    if (pipe2(main_wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    reason = "cannot create the wake-up pipe";
    return false;
}

void wake_main() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(main_wake_pipe[1], &byte, 1);
}

MainWake wait_main(int input_fd, int output_fd, int timeout_ms) {
    pollfd wake[3] = {{main_wake_pipe[0], POLLIN, 0}, {input_fd, POLLIN, 0}, {output_fd, POLLOUT, 0}};
    MainWake result;
    if (poll(wake, 3, timeout_ms) > 0) {
        if (wake[0].revents != 0) {
            char drained[16];
            [[maybe_unused]] const ssize_t got = read(main_wake_pipe[0], drained, sizeof drained);
        }
        result.output_writable = wake[2].revents != 0;
    }
    return result;
}

void install_host_signal_handlers() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : main_thread_signals()) {
        if (has_default_action(signal_number)) sigaction(signal_number, &action, nullptr);
    }
}

int end_signal() { return requested_end.load(); }

void end_by_signal(int signal_number) {
    if (is_plain_end_signal(signal_number)) _exit(128 + signal_number);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
    // In its handler the signal is blocked until here.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal_number);
}

JobControl take_job_control() { return {requested_stop.exchange(0), continued.exchange(false)}; }

void stop_process(int stop_signal) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction own {};
    sigaction(stop_signal, &default_action, &own);
    raise(stop_signal);
    sigaction(stop_signal, &own, nullptr);
    // The continue that ended this stop has been handled by now.
    continued.store(false);
}

std::thread start_thread_without_host_signals(std::function<void()> work) {
    const sigset_t signals = main_thread_signal_set();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread thread(std::move(work));
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return thread;
    } catch (...) {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        throw;
    }
}

void exit_now(int status) { _exit(status); }

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

std::uint32_t image_offset(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                          reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    }
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace screen::platform
