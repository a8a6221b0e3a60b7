// Measures what the terminal output writes: a program runs on a
// pseudo-terminal of a set size for a number of frames, and every byte it
// writes is counted. The reader drains at once, so no refresh is skipped:
// these are the figures for a terminal that keeps up.
// Usage: build/bench/terminal_bytes PROGRAM [frames]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Measure {
    long long bytes = 0;
    double seconds = 0;
    double cpu_seconds = 0;  // the program's, user and system
    int status = -1;
};

Measure run_on_pty(const std::string& binary, int columns, int rows, long frames) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (child == 0) {
        setenv("SCREEN_OUTPUT", "terminal", 1);
        setenv("SCREEN_FRAMES", std::to_string(frames).c_str(), 1);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Measure measure;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the program has closed the terminal
        measure.bytes += got;
    }
    rusage usage{};
    wait4(child, &measure.status, 0, &usage);
    measure.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                          usage.ru_stime.tv_usec / 1e6;
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(master);
    return measure;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [frames]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const long frames = argc > 2 ? std::atol(argv[2]) : 350;
    const std::string self = argv[0];
    const std::string binary = self.substr(0, self.rfind('/') + 1) + "../bin/" + program;
    const struct {
        int columns, rows;
    } sizes[] = {{80, 24}, {200, 60}};
    std::printf("%s on the terminal output, %ld frames\n", program.c_str(), frames);
    for (const auto& size : sizes) {
        const Measure m = run_on_pty(binary, size.columns, size.rows, frames);
        if (!WIFEXITED(m.status) || WEXITSTATUS(m.status) != 0) {
            std::fprintf(stderr, "%s did not end normally\n", program.c_str());
            return 1;
        }
        std::printf("  %3d x %-3d %10lld bytes in %.2f s: %9.0f bytes/s, %7.0f bytes per frame, CPU %.0f %% of a core\n",
                    size.columns, size.rows, m.bytes, m.seconds, m.bytes / m.seconds,
                    static_cast<double>(m.bytes) / frames, 100 * m.cpu_seconds / m.seconds);
    }
    return 0;
}
