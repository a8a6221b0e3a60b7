// How every kind of end leaves what the run took, on the terminal output and
// on none with the terminal's keyboard: the terminal's modes as they were,
// its normal screen and cursor, the status the parent sees, and in the
// capture's folder the file or nothing, never an unfinished one.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/support/pty_program.h"
#include "tests/support/run_process.h"

namespace {

constexpr const char* picture_shown = "\x1b[?1049h";
constexpr const char* picture_left = "\x1b[?1049l";
constexpr const char* cursor_hidden = "\x1b[?25l";
constexpr const char* cursor_shown = "\x1b[?25h";

// What `stty -a` shows: the flags, the control characters and the speeds.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// Where the run took the terminal last, its screen and cursor came back after.
void expect_screen_given_back(const std::string& out) {
    const std::size_t shown = out.rfind(picture_shown);
    ASSERT_NE(shown, std::string::npos) << "the picture was never shown";
    const std::size_t left = out.rfind(picture_left);
    EXPECT_TRUE(left != std::string::npos && left > shown) << "the alternate screen is still up";
    const std::size_t cursor = out.rfind(cursor_shown);
    EXPECT_TRUE(cursor != std::string::npos && cursor > out.rfind(cursor_hidden)) << "the cursor is still hidden";
}

std::string describe(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) return std::string("killed by ") + strsignal(WTERMSIG(wait_status));
    return "wait status " + std::to_string(wait_status);
}

// A private folder for the run's files; core dumps, which the signals that
// dump one would leave beside the tests, are turned off.
class EndingFolder {
public:
    EndingFolder() {
        char pattern[] = "/tmp/ending_run.XXXXXX";
        directory = mkdtemp(pattern);
        rlimit no_core{};
        getrlimit(RLIMIT_CORE, &no_core);
        no_core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &no_core);
    }
    ~EndingFolder() { std::filesystem::remove_all(directory); }

    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::string directory;
};

// The probe's white picture until a key, with a screenshot and, where the
// build records, a recording in the folder.
std::map<std::string, std::string> captured_run(const std::string& output, const EndingFolder& folder) {
    std::map<std::string, std::string> environment = {{"SCREEN_OUTPUT", output},
                                                      {"SCREEN_SHOT", folder.directory + "/shot.png"}};
    if (SCREEN_RECORDING) environment["SCREEN_RECORD"] = folder.directory + "/run.mkv";
    return environment;
}

// Until the run has taken the terminal: its raw modes, and on the terminal
// output its picture.
bool wait_until_taken(e2e::PtyProgram& program, const std::string& output) {
    if (output == "terminal" && !program.wait_for_output(picture_shown, 10)) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (same_modes(program.modes(), program.initial_modes())) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A few refreshes into the recording.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
}

struct SignalCase {
    const char* name;
    int signal_number;
    // Ends with status 128 + the signal (the host's plain requests), else
    // dies of the signal itself.
    bool exits;
};

// The host's plain requests exit with 128 + the signal, every other signal
// kills the process itself.
void expect_status_of(const SignalCase& signal_case, int wait_status) {
    if (signal_case.exits) {
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 128 + signal_case.signal_number)
            << describe(wait_status);
    } else {
        EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_case.signal_number)
            << describe(wait_status);
    }
}

class EndingSignal : public ::testing::TestWithParam<std::tuple<SignalCase, const char*>> {};

// Whatever the signal, the terminal is as it was, the status is the one the
// signal gives, and the folder holds nothing: the recording and screenshot
// of a run that did not end well are not left.
TEST_P(EndingSignal, GivesTheTerminalBackLeavesNoFileAndEndsWithTheSignalsStatus) {
    const auto& [signal_case, output] = GetParam();
    const EndingFolder folder;
    e2e::PtyProgram program(e2e::probe_path("stop_probe"), {"white-until-key"}, captured_run(output, folder), {80, 24});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(wait_until_taken(program, output)) << program.errors();
    program.send_signal(signal_case.signal_number);
    ASSERT_TRUE(program.wait_for_exit(10)) << "still running after " << signal_case.name;
    const int wait_status = *program.wait_status();
    expect_status_of(signal_case, wait_status);
    EXPECT_TRUE(same_modes(program.modes(), program.initial_modes())) << "the terminal's modes are not given back";
    if (std::string(output) == "terminal") expect_screen_given_back(program.output());
    EXPECT_EQ(folder.files(), std::set<std::string>{});
}

const SignalCase signal_cases[] = {
    {"INT", SIGINT, true},         {"TERM", SIGTERM, true},     {"HUP", SIGHUP, true},
    {"QUIT", SIGQUIT, false},      {"USR1", SIGUSR1, false},    {"USR2", SIGUSR2, false},
    {"ALRM", SIGALRM, false},      {"VTALRM", SIGVTALRM, false}, {"PROF", SIGPROF, false},
    {"XCPU", SIGXCPU, false},      {"IO", SIGIO, false},        {"PWR", SIGPWR, false},
    {"SYS", SIGSYS, false},        {"TRAP", SIGTRAP, false},    {"RTMIN3", SIGRTMIN + 3, false},
    {"RTMAX", SIGRTMAX, false},    {"SEGV", SIGSEGV, false},    {"ABRT", SIGABRT, false},
    {"BUS", SIGBUS, false},        {"FPE", SIGFPE, false},      {"ILL", SIGILL, false},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Combine(::testing::ValuesIn(signal_cases), ::testing::Values("terminal", "none")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

class EndingStop : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

// A job-control stop gives the terminal back and really stops; the continue
// takes it again and draws the whole picture anew, and the run then ends
// as it would have, with its files.
TEST_P(EndingStop, GivesTheTerminalBackWhileStoppedAndTakesItAgainOnContinue) {
    const auto& [stop_signal, output] = GetParam();
    const bool terminal = std::string(output) == "terminal";
    const EndingFolder folder;
    e2e::PtyProgram program(e2e::probe_path("stop_probe"), {"white-until-key"}, captured_run(output, folder), {80, 24});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(wait_until_taken(program, output)) << program.errors();
    program.send_signal(stop_signal);
    ASSERT_EQ(program.wait_for_stop(10), stop_signal) << "it did not stop";
    EXPECT_TRUE(same_modes(program.modes(), program.initial_modes())) << "stopped with the terminal in raw mode";
    if (terminal) expect_screen_given_back(program.output());

    const std::size_t before_continue = program.output().size();
    program.send_signal(SIGCONT);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (same_modes(program.modes(), program.initial_modes()) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(same_modes(program.modes(), program.initial_modes())) << "the raw modes were not taken again";
    if (terminal) {
        ASSERT_TRUE(program.wait_for_output(std::string(picture_shown) + cursor_hidden, 10));
        // The picture stands still: only a redraw of the whole writes all of
        // its 80 x 24 cells again.
        std::string drawn;
        while (std::chrono::steady_clock::now() < until) {
            drawn = program.output().substr(before_continue);
            const std::size_t shown = drawn.find(picture_shown);
            if (shown != std::string::npos && drawn.size() - shown > 80 * 24) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(drawn.size() - drawn.find(picture_shown), 80U * 24U) << "the picture was not drawn anew";
    }
    program.type("x");
    EXPECT_EQ(program.wait_for_exit(10), 0) << program.errors();
    EXPECT_TRUE(same_modes(program.modes(), program.initial_modes()));
    if (terminal) expect_screen_given_back(program.output());
    std::set<std::string> expected = {"shot.png"};
    if (SCREEN_RECORDING) expected.insert("run.mkv");
    EXPECT_EQ(folder.files(), expected);
}

INSTANTIATE_TEST_SUITE_P(Stops, EndingStop,
                         ::testing::Combine(::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                                            ::testing::Values("terminal", "none")),
                         [](const auto& info) {
                             return std::string(sigabbrev_np(std::get<0>(info.param))) + "_" + std::get<1>(info.param);
                         });

// A fault that comes with the continue after a stop the program could not
// see (SIGSTOP, which has it take the terminal again when it continues):
// the main thread takes the terminal again while the fault's handler, on
// whichever thread the signal reaches, gives it back. The give-back wins
// whatever the order. The two meet only now and then, so the run is
// repeated.
TEST(EndingFault, AFaultThatComesWithAContinueLeavesTheTerminalGivenBack) {
    const SignalCase fault{"SEGV", SIGSEGV, false};
    for (int run = 0; run < 20 && !HasFailure(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const EndingFolder folder;
        e2e::PtyProgram program(e2e::probe_path("stop_probe"), {"white-until-key"}, {{"SCREEN_OUTPUT", "terminal"}},
                                {80, 24});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(wait_until_taken(program, "terminal")) << program.errors();
        program.send_signal(SIGSTOP);
        ASSERT_EQ(program.wait_for_stop(10), SIGSTOP);
        // Kept pending until the continue, which delivers both at once.
        program.send_signal(fault.signal_number);
        program.send_signal(SIGCONT);
        ASSERT_TRUE(program.wait_for_exit(10)) << "still running after the fault";
        expect_status_of(fault, *program.wait_status());
        EXPECT_TRUE(same_modes(program.modes(), program.initial_modes())) << "the terminal's modes are not given back";
        expect_screen_given_back(program.output());
    }
}

class EndingStalled : public ::testing::TestWithParam<std::tuple<SignalCase, bool>> {};

// A terminal that stopped reading (Ctrl+S) does not hold up an end on a
// signal, during the run or while a normal end waits for it: the run ends
// with the signal's status within the give-back's bound, the modes given
// back and no file left.
TEST_P(EndingStalled, ASignalEndsTheRunThoughTheTerminalReadsNothing) {
    const auto& [signal_case, after_normal_end] = GetParam();
    const EndingFolder folder;
    std::map<std::string, std::string> environment = {{"SCREEN_OUTPUT", "terminal"}};
    if (SCREEN_RECORDING) environment["SCREEN_RECORD"] = folder.directory + "/run.mkv";
    e2e::PtyProgram program(e2e::program_path("quellmar"), {}, environment, {200, 60});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.wait_for_output(picture_shown, 10)) << program.errors();
    program.stall();
    // Frames fill what the terminal holds unread.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (after_normal_end) {
        program.type("x");
        // Longer than the normal end waits before it waits without bound.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ASSERT_EQ(program.wait_for_exit(0), std::nullopt) << "the terminal was not stalled";
    }
    program.send_signal(signal_case.signal_number);
    // 2 s, and a margin for a busy machine; without a bound it never ends.
    const std::optional<int> status = program.wait_for_exit(6);
    program.read_on();
    ASSERT_TRUE(status) << "a stalled terminal held up the end on " << signal_case.name;
    const int wait_status = *program.wait_status();
    expect_status_of(signal_case, wait_status);
    EXPECT_TRUE(same_modes(program.modes(), program.initial_modes()));
    EXPECT_EQ(folder.files(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingStalled,
                         ::testing::Combine(::testing::Values(SignalCase{"TERM", SIGTERM, true},
                                                              SignalCase{"HUP", SIGHUP, true},
                                                              SignalCase{"QUIT", SIGQUIT, false}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_AfterTheEnd" : "_DuringTheRun");
                         });

// The reasons a run fails with status 1 reach the user on standard error
// after the terminal's own screen is back: a recording beyond the file-size
// limit (which leaves no file), standard input that cannot be read (a
// connection its peer reset).
TEST(EndingFailure, TheReasonComesAfterTheTerminalIsBackAndNoFileIsLeft) {
    struct Case {
        const char* what;
        bool file_size_limit;
        const char* reason;
    };
    const Case cases[] = {
        {"file-size limit", true, "File too large"},
        {"reset input", false, "standard input cannot be read: Connection reset by peer"},
    };
    for (const Case& c : cases) {
        if (c.file_size_limit && !SCREEN_RECORDING) continue;
        const EndingFolder folder;
        std::map<std::string, std::string> environment = {{"SCREEN_OUTPUT", "terminal"}, {"SCREEN_CLOCK", "virtual"}};
        std::vector<std::string> arguments;
        std::string path = e2e::program_path("quellmar");
        if (c.file_size_limit) {
            environment["SCREEN_FRAMES"] = "60";
            environment["SCREEN_RECORD"] = folder.directory + "/run.mkv";
            arguments = {"-c", "ulimit -f 8 && exec \"$0\"", path};
            path = "/bin/sh";
        }
        e2e::PtyProgram program(path, arguments, environment, {80, 24}, e2e::PtyProgram::Errors::terminal,
                                c.file_size_limit ? e2e::PtyProgram::Input::terminal
                                                  : e2e::PtyProgram::Input::connection);
        ASSERT_TRUE(program.started());
        if (!c.file_size_limit) {
            ASSERT_TRUE(program.wait_for_output(picture_shown, 10)) << program.errors();
            program.close_input();
        }
        EXPECT_EQ(program.wait_for_exit(30), 1) << c.what;
        const std::string out = program.output();
        expect_screen_given_back(out);
        const std::size_t reason = out.find(c.reason);
        ASSERT_NE(reason, std::string::npos) << c.what << ", what the end wrote: " << out.substr(out.size() - std::min<std::size_t>(out.size(), 200));
        EXPECT_LT(out.rfind(picture_left), reason) << c.what;
        EXPECT_TRUE(same_modes(program.modes(), program.initial_modes())) << c.what;
        EXPECT_EQ(folder.files(), std::set<std::string>{}) << c.what;
    }
}

// Standard output or error that the parent closed, or a pipe whose reader
// has gone, loses what is written there and nothing else: the run keeps
// its status and its file. Beyond the file-size limit it fails as a write
// that failed, with status 1 and no file.
TEST(EndingStreams, ABrokenOrClosedStreamKeepsTheStatusAndTheFile) {
    struct Case {
        const char* what;
        const char* how;  // the probe's way to end, or "" for a program
        bool record;
        std::vector<int> closed, broken;
        const char* limit;  // a file-size limit, "" for none
        int status;
        bool file_left;
    };
    const Case cases[] = {
        {"recording, stderr broken", "", true, {}, {2}, "", 0, true},
        {"recording, stderr closed", "", true, {2}, {}, "", 0, true},
        {"recording, stdout broken", "", true, {}, {1}, "", 0, true},
        {"recording, stdout closed", "", true, {1}, {}, "", 0, true},
        {"recording beyond the file-size limit", "", true, {}, {}, "8", 1, false},
        {"recording beyond the file-size limit, stderr broken", "", true, {}, {2}, "8", 1, false},
        {"error stop's screenshot, stdout broken", "graphics-overflow", false, {}, {1}, "", 6, true},
        {"error stop's screenshot, stdout closed", "graphics-overflow", false, {1}, {}, "", 6, true},
        {"screenshot beyond the file-size limit", "graphics-overflow", false, {}, {}, "1", 6, false},
    };
    for (const Case& c : cases) {
        if (c.record && !SCREEN_RECORDING) continue;
        const EndingFolder folder;
        const std::string file = folder.directory + (c.record ? "/run.mkv" : "/shot.png");
        e2e::ProcessOptions options;
        options.environment = {{"SCREEN_OUTPUT", "none"}, {"SCREEN_CLOCK", "virtual"}, {"SCREEN_FRAMES", "60"},
                               {c.record ? "SCREEN_RECORD" : "SCREEN_SHOT", file}};
        options.closed_descriptors = c.closed;
        options.broken_descriptors = c.broken;
        options.timeout_s = 30;
        std::string path = *c.how != '\0' ? e2e::probe_path("stop_probe") : e2e::program_path("quellmar");
        if (*c.how != '\0') options.arguments = {c.how};
        if (*c.limit != '\0') {
            options.arguments.insert(options.arguments.begin(), {"-c", std::string("ulimit -f ") + c.limit + " && exec \"$0\" \"$@\"", path});
            path = "/bin/sh";
        }
        const e2e::ProcessResult result = e2e::run_process(path, options);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
        EXPECT_FALSE(result.timed_out) << c.what;
        const std::set<std::string> expected =
            c.file_left ? std::set<std::string>{std::filesystem::path(file).filename().string()} : std::set<std::string>{};
        EXPECT_EQ(folder.files(), expected) << c.what;
        if (*c.limit != '\0' && c.broken.empty()) {
            EXPECT_NE(result.err.find("File too large"), std::string::npos) << c.what << ": " << result.err;
        }
    }
}

}  // namespace
