// The Windows build's programs started as a Windows desktop starts them,
// under Wine on a private Xvfb: a double-click (Wine's start, which gives a
// console program a new console, as Explorer does) shows the picture's
// window alone, a start from a console keeps that console beside it, the
// window carries the program's icon, and the end of the session or
// taskkill ends a run with SIGTERM's status. Runs
// when WINDOWS_BUILD names the Windows build folder (the Wine environment,
// WINEPREFIX and WINEPATH, is the caller's); skipped otherwise.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x_display.h"

extern char** environ;

namespace {

using Titles = std::vector<std::string>;

class WineDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("WINDOWS_BUILD");
        if (build == nullptr || *build == '\0') GTEST_SKIP() << "WINDOWS_BUILD does not name a Windows build";
        if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
        build_dir = build;
        probe = build_dir + "/tests/stop_probe.exe";
        display = std::make_unique<e2e::XDisplay>();
        ASSERT_TRUE(display->ok()) << "Xvfb did not start";
        // A server of the test's own, whose desktop is made on this display,
        // and windows left unmanaged (as tests/windows_window_run_test.cpp
        // explains).
        run({"wineserver", "-k"});
        ASSERT_EQ(run({"wineserver", "-w"}), 0);
        ASSERT_EQ(run({"wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f"}), 0);
    }
    void TearDown() override {
        if (pid > 0 && !status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (input_writer >= 0) close(input_writer);
        if (display) run({"wineserver", "-k"});
        display.reset();
    }

    // The probe's path as a Windows program sees it.
    std::string windows_probe() const {
        std::string path = "Z:" + probe;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // Starts the command with SCREEN_OUTPUT set to the output; standard
    // input the null device, as a desktop gives it, or a pipe that stays
    // open until the test ends.
    pid_t start(std::vector<std::string> arguments, const std::string& output = "", bool open_input = false) {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("SCREEN_", 0) != 0) variables.push_back(text);
        }
        variables.push_back("DISPLAY=" + display->name());
        if (!output.empty()) variables.push_back("SCREEN_OUTPUT=" + output);
        std::vector<char*> argv, envp;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        int input[2] = {-1, -1};
        if (open_input && pipe(input) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (open_input) {
            posix_spawn_file_actions_adddup2(&actions, input[0], 0);
            posix_spawn_file_actions_addclose(&actions, input[1]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t started = -1;
        if (posix_spawnp(&started, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) started = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (open_input) {
            close(input[0]);
            input_writer = input[1];
        }
        return started;
    }

    // Runs a command to its end; its exit status, or 128 + its signal.
    int run(std::vector<std::string> arguments) {
        const pid_t started = start(std::move(arguments));
        int wait_status = 0;
        if (started < 0 || waitpid(started, &wait_status, 0) != started) return -1;
        return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }

    // Whether the started program has ended, its status then kept.
    bool ended() {
        int wait_status = 0;
        if (!status && waitpid(pid, &wait_status, WNOHANG) == pid) {
            status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
        }
        return status.has_value();
    }

    std::optional<int> wait_for_end(double timeout_s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status;
    }

    // The windows shown once they have stayed the same for two seconds: a
    // console that goes would have had its time to go.
    Titles settled_titles() {
        Titles seen = display->shown_window_titles();
        for (auto since = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - since < std::chrono::seconds(2);) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Titles now = display->shown_window_titles();
            if (now != seen) since = std::chrono::steady_clock::now();
            seen = std::move(now);
        }
        return seen;
    }

    // make_icon's icon of the program's picture in docs/, as 0xAARRGGBB
    // pixels; empty when it could not be made.
    std::vector<std::uint32_t> expected_icon(const std::string& program, int size_px) {
        const std::string path = testing::TempDir() + program + "-" + std::to_string(size_px) + ".png";
        std::vector<std::uint32_t> pixels;
        if (run({MAKE_ICON, std::string(SOURCE_DIR) + "/docs/" + program + ".png", std::to_string(size_px), path}) != 0) {
            return pixels;
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return pixels;
        image.format = PNG_FORMAT_BGRA;
        // BGRA bytes are 0xAARRGGBB words on this little-endian machine.
        pixels.resize(static_cast<std::size_t>(image.width) * image.height);
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) pixels.clear();
        return pixels;
    }

    std::string build_dir;
    std::string probe;
    std::unique_ptr<e2e::XDisplay> display;
    pid_t pid = -1;
    std::optional<int> status;
    int input_writer = -1;
};

// The icon Explorer shows for the program's file is its window's too, for
// the title bar and the taskbar: pixel for pixel make_icon's of its
// picture. (Wine gives the window manager a 16 px icon too, but one it
// shrinks from another size itself.)
TEST_F(WineDesktop, TheWindowCarriesTheProgramsIcon) {
    pid = start({"wine", build_dir + "/bin/orbelune.exe"}, "window");
    ASSERT_GT(pid, 0);
    const std::optional<unsigned long> window = display->wait_for_window("orbelune", 60);
    ASSERT_TRUE(window) << "no window";
    const std::vector<std::uint32_t> expected = expected_icon("orbelune", 32);
    ASSERT_EQ(expected.size(), 32U * 32U);
    EXPECT_EQ(display->window_icon(*window, 32), expected);
    display->focus(*window);
    ASSERT_TRUE(display->press_keys("space"));
    EXPECT_EQ(wait_for_end(30), 0);
}

struct DesktopStart {
    const char* name;
    bool from_console;   // started by cmd in a console of its own, else alone
    const char* output;  // SCREEN_OUTPUT
    bool console_shown;  // a console window beside what the output shows
};

void PrintTo(const DesktopStart& start_case, std::ostream* stream) { *stream << start_case.name; }

class WineDesktopStart : public WineDesktop, public ::testing::WithParamInterface<DesktopStart> {};

// The picture's window alone for a double-click; the console stays where
// the program shares it with cmd, and where it is the terminal output's.
// Either way a key ends the run, and start /wait hands on its status.
TEST_P(WineDesktopStart, ShowsTheWindowsOfItsStart) {
    const DesktopStart& start_case = GetParam();
    std::vector<std::string> command = {"wine", "start", "/wait"};
    if (start_case.from_console) {
        command.insert(command.end(), {"cmd", "/c", windows_probe()});
    } else {
        command.insert(command.end(), {"/unix", probe});
    }
    command.push_back("white-until-key");
    pid = start(command, start_case.output);
    ASSERT_GT(pid, 0);
    const bool picture_window = std::string(start_case.output) == "window";
    // The console comes first, made with the process; the picture's window
    // once the probe has entered its graphics mode.
    std::optional<unsigned long> target;
    if (picture_window) {
        target = display->wait_for_window("stop_probe", 60);
        ASSERT_TRUE(target) << "no picture window";
    } else {
        for (int tries = 0; tries < 600 && display->shown_window_titles().empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const Titles titles = settled_titles();
    const auto pictures = std::count(titles.begin(), titles.end(), "stop_probe");
    const auto others = static_cast<std::ptrdiff_t>(titles.size()) - pictures;
    EXPECT_EQ(pictures, picture_window ? 1 : 0);
    EXPECT_EQ(others, start_case.console_shown ? 1 : 0) << "console windows beside the picture's";
    if (!picture_window) {
        ASSERT_EQ(titles.size(), 1U);
        target = display->wait_for_window(titles.front(), 1);
        ASSERT_TRUE(target);
    }
    display->focus(*target);
    ASSERT_TRUE(display->press_keys("space"));
    EXPECT_EQ(wait_for_end(30), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, WineDesktopStart,
                         ::testing::Values(DesktopStart{"DoubleClick", false, "window", false},
                                           DesktopStart{"FromAConsole", true, "window", true},
                                           DesktopStart{"DoubleClickForTheTerminal", false, "terminal", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HostEnd {
    const char* name;
    const char* output;
    std::vector<std::string> request;  // run under Wine until the program ends
};

void PrintTo(const HostEnd& end_case, std::ostream* stream) { *stream << end_case.name; }

class WineHostEnd : public WineDesktop, public ::testing::WithParamInterface<HostEnd> {};

// The end of the session and taskkill's request to close end a run as
// SIGTERM does, whether a window shows the picture or nothing does. The
// request is made again each second until the run ends: one made before
// the program is ready to hear it goes unheard, as it would on Windows.
TEST_P(WineHostEnd, EndsTheRunWithTerminationStatus) {
    const HostEnd& end_case = GetParam();
    pid = start({"wine", probe, "white-until-key"}, end_case.output, true);
    ASSERT_GT(pid, 0);
    if (std::string(end_case.output) == "window") {
        ASSERT_TRUE(display->wait_for_window("stop_probe", 60));
    }
    for (int tries = 0; tries < 60 && !ended(); ++tries) {
        std::vector<std::string> request = {"wine"};
        request.insert(request.end(), end_case.request.begin(), end_case.request.end());
        run(request);
        wait_for_end(1);
    }
    ASSERT_TRUE(status) << "the run did not end";
    EXPECT_EQ(*status, 143);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, WineHostEnd,
    ::testing::Values(HostEnd{"SessionEndsWithAWindow", "window", {"wineboot", "--end-session"}},
                      HostEnd{"SessionEndsWithNoOutput", "none", {"wineboot", "--end-session"}},
                      HostEnd{"TaskkillWithAWindow", "window", {"taskkill", "/im", "stop_probe.exe"}},
                      HostEnd{"TaskkillWithNoOutput", "none", {"taskkill", "/im", "stop_probe.exe"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
