// What a run costs besides its drawing: for each program, the median wall
// time of 20 headless one-frame runs without pacing (start-up, one frame,
// the end), and the wall time and largest resident size of a 1,000-frame
// run without pacing. orbelune, which paces itself by the retrace bit, runs
// on the virtual clock, where its waits cost nothing.
// Usage: startup_cost [PROGRAM_DIR]   (default: the build's bin/)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct RunCost {
    double wall_ms = 0;
    long max_resident_kb = 0;
    bool ok = false;
};

RunCost run_once(const std::string& program, const std::vector<std::string>& settings) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // The settings of the measuring shell do not leak into the runs.
        if (entry.rfind("SCREEN_", 0) != 0) environment.push_back(entry);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunCost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return cost;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return cost;
    cost.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cost.max_resident_kb = usage.ru_maxrss;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

std::string default_program_dir(const char* self) {
    const std::string path = self;
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/../bin";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program_dir = argc > 1 ? argv[1] : default_program_dir(argv[0]);
    constexpr int runs = 20;
    std::printf("%-9s %22s %18s %26s\n", "program", "one frame, median ms", "1,000 frames, ms",
                "1,000 frames, max RSS MB");
    for (const char* name : {"quellmar", "dravento", "orbelune"}) {
        const std::string program = program_dir + "/" + name;
        std::vector<std::string> headless = {"SCREEN_OUTPUT=none", "SCREEN_PACE=none"};
        if (std::string(name) == "orbelune") headless.push_back("SCREEN_CLOCK=virtual");
        std::vector<std::string> one_frame = headless;
        one_frame.push_back("SCREEN_FRAMES=1");
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const RunCost cost = run_once(program, one_frame);
            if (!cost.ok) {
                std::fprintf(stderr, "%s did not run to its end\n", program.c_str());
                return 1;
            }
            times.push_back(cost.wall_ms);
        }
        std::sort(times.begin(), times.end());
        const double median_ms = (times[runs / 2 - 1] + times[runs / 2]) / 2;

        std::vector<std::string> long_run = headless;
        long_run.push_back("SCREEN_FRAMES=1000");
        const RunCost cost = run_once(program, long_run);
        if (!cost.ok) {
            std::fprintf(stderr, "%s did not run to its end\n", program.c_str());
            return 1;
        }
        std::printf("%-9s %22.2f %18.1f %26.1f\n", name, median_ms, cost.wall_ms, cost.max_resident_kb / 1024.0);
    }
    return 0;
}
