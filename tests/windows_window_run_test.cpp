// The Windows build's window under Wine on a private Xvfb: the 4:3 picture,
// a key ends the run, closing the window ends it with status 0. Runs when
// WINDOWS_BUILD names the Windows build folder (the Wine environment,
// WINEPREFIX and WINEPATH, is the caller's); skipped otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x_display.h"

extern char** environ;

namespace {

// The white picture of the stop probe, shown until a key.
class WineWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("WINDOWS_BUILD");
        if (build == nullptr || *build == '\0') GTEST_SKIP() << "WINDOWS_BUILD does not name a Windows build";
        if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
        display = std::make_unique<e2e::XDisplay>();
        ASSERT_TRUE(display->ok()) << "Xvfb did not start";
        // Wine's desktop is made by the first process of a prefix's server,
        // and one made without a display never shows a window: the test
        // starts with a server of its own (-k fails when none runs).
        run({"wineserver", "-k"}, false);
        ASSERT_EQ(run({"wineserver", "-w"}, false), 0);
        // Wine waits up to 2 s for a window manager to take back a managed
        // window that is destroyed; Xvfb has none, so the windows are left
        // unmanaged.
        ASSERT_EQ(run_wine({"reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f"}), 0);
        const std::string probe = std::string(build) + "/tests/stop_probe.exe";
        pid = start_wine({probe, "white-until-key"});
        ASSERT_GT(pid, 0);
        const std::optional<unsigned long> found = display->wait_for_window("stop_probe", 60);
        ASSERT_TRUE(found) << "no window";
        window = *found;
    }
    void TearDown() override {
        if (pid > 0 && !status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        display.reset();
    }

    std::vector<std::string> environment() const {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("SCREEN_", 0) != 0) variables.push_back(text);
        }
        variables.push_back("DISPLAY=" + display->name());
        variables.push_back("SCREEN_OUTPUT=window");
        return variables;
    }

    // Starts wine with the arguments, standard input the null device, as a
    // desktop's menu starts a program, so that the window's keys count.
    pid_t start_wine(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "wine");
        return start(std::move(arguments));
    }

    pid_t start(std::vector<std::string> arguments) const {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment();
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t started = -1;
        if (posix_spawnp(&started, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) started = -1;
        posix_spawn_file_actions_destroy(&actions);
        return started;
    }

    int run_wine(std::vector<std::string> arguments) const { return run(std::move(arguments), true); }

    // Runs a command to its end; its exit status, or 128 + its signal.
    int run(std::vector<std::string> arguments, bool under_wine) const {
        const pid_t started = under_wine ? start_wine(std::move(arguments)) : start(std::move(arguments));
        int wait_status = 0;
        if (started < 0 || waitpid(started, &wait_status, 0) != started) return -1;
        return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }

    // The exit status once the program ended within the time-out.
    std::optional<int> wait_for_end(double timeout_s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        while (!status && std::chrono::steady_clock::now() < deadline) {
            int wait_status = 0;
            if (waitpid(pid, &wait_status, WNOHANG) == pid) {
                status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return status;
    }

    // The longest run of white pixels along the middle row and along the
    // middle column, once the picture is shown: the picture's width and
    // height (the frame Wine draws around an unmanaged window has white
    // edges too, but thin ones).
    static int longest_white_run(const e2e::WindowImage& image, bool across) {
        int longest = 0, run = 0;
        const int length = across ? image.width : image.height;
        for (int i = 0; i < length; ++i) {
            const bool white = (across ? image.at(i, image.height / 2) : image.at(image.width / 2, i)) == 0xFFFFFF;
            run = white ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }
    // The picture's size once the window has the given size and shows a
    // picture that stays the same over several captures.
    std::pair<int, int> picture_size(int window_width, int window_height) {
        std::pair<int, int> size{0, 0};
        int same = 0;
        for (int attempt = 0; attempt < 300 && same < 5; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const e2e::WindowImage image = display->capture(window);
            const std::pair<int, int> seen{longest_white_run(image, true), longest_white_run(image, false)};
            const bool shown = image.width == window_width && image.height == window_height && seen.first > 100 &&
                               seen.second > 100;
            same = shown && seen == size ? same + 1 : 0;
            size = seen;
        }
        return size;
    }

    std::unique_ptr<e2e::XDisplay> display;
    pid_t pid = -1;
    std::optional<int> status;
    unsigned long window = 0;
};

// Full screen on the display's 1280 x 1024 (Alt+Enter; Wine keeps an
// unmanaged window at the size it gave it, so the test cannot resize it)
// shows the picture at 4:3 between black bars.
TEST_F(WineWindow, ShowsThePictureAt4To3AndAKeyEndsTheRun) {
    display->focus(window);
    ASSERT_TRUE(display->press_keys("alt+Return"));
    const auto [width, height] = picture_size(1280, 1024);
    EXPECT_EQ(width, 1280) << width << " x " << height;
    // 4:3 within the rounding of a pixel on each side.
    EXPECT_LE(std::abs(width * 3 - height * 4), 8) << width << " x " << height;
    display->focus(window);
    ASSERT_TRUE(display->press_keys("space"));
    EXPECT_EQ(wait_for_end(20), 0);
}

TEST_F(WineWindow, ClosingTheWindowEndsTheRunWithStatusZero) {
    display->request_close(window);
    EXPECT_EQ(wait_for_end(20), 0);
}

}  // namespace
