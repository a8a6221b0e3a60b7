// A private X display for window tests: an Xvfb server of its own, and the
// few things a test does to a program's window there (find it, look at it,
// resize it, give it the keyboard, ask it to close as a window manager's
// close button does).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace e2e {

// 0xRRGGBB pixels of a window, row by row.
struct WindowImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class XDisplay {
public:
    // Whether the Xvfb server can be run at all.
    static bool server_available();
    // Starts a server on a free display number; check ok() after.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return connection_ != nullptr; }
    // The value of DISPLAY for programs, such as ":3".
    const std::string& name() const { return name_; }

    // The mapped top-level window with this title; waits up to the timeout.
    std::optional<unsigned long> wait_for_window(const std::string& title, double timeout_s);
    // The titles of the mapped top-level windows that have one, bottom to
    // top: what a user sees on the desktop.
    std::vector<std::string> shown_window_titles();
    bool window_exists(unsigned long window);
    // The window's icon of that size as it gives it to a window manager
    // (_NET_WM_ICON): 0xAARRGGBB pixels row by row, empty for none.
    std::vector<std::uint32_t> window_icon(unsigned long window, int size_px);
    WindowImage capture(unsigned long window);
    // Moves the window to the top left corner with the given size.
    void resize(unsigned long window, int width, int height);
    void focus(unsigned long window);
    void request_close(unsigned long window);
    // Ends the server at once, as a crash would; the display is gone after.
    void end_server();
    // Presses and releases keys with xdotool, names as xdotool takes them
    // ("a", "shift", "ctrl+Up"); true when xdotool succeeded.
    bool press_keys(const std::string& keys);

private:
    pid_t server_ = -1;
    std::string name_;
    Display* connection_ = nullptr;
};

}  // namespace e2e
