/*
 * Starts an Xvfb process, learns its display number through a pipe and opens one Xlib connection,
 * which the methods share to find, capture and steer windows. Requests are answered by that
 * server, so ok() has to hold before them, and end_server() leaves no connection for later ones.
 * Only press_keys goes another way: it runs xdotool as a client of its own, given the display's
 * name.
 */
#include "tests/support/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

constexpr const char* server_path = "/usr/bin/Xvfb";

// Xlib's default handler ends the process on an error such as a request for a window just
// destroyed. With this one the call merely fails, and the methods look at its return value.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Gives "" both for a window without a name and for a failed request. The name is copied because
// Xlib's buffer has to go back through XFree.
std::string window_title(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return "";
    std::string title = name;
    XFree(name);
    return title;
}

}  // namespace

bool XDisplay::server_available() { return access(server_path, X_OK) == 0; }

XDisplay::XDisplay() {
    int ready[2];
    // Made without close-on-exec: the server must inherit the write end under the very number that
    // -displayfd gives it.
    if (pipe(ready) != 0) return;
    const std::string fd = std::to_string(ready[1]);
    char* argv[] = {const_cast<char*>(server_path), const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
                    const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x1024x24"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&server_, server_path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, a server that dies early ends the pipe, and the loop below stops at
    // once instead of waiting out its ten seconds.
    close(ready[1]);
    if (spawned != 0) {
        server_ = -1;
        close(ready[0]);
        return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    // Reads up to the newline, so that "3" and a newline give the name ":3". The ten seconds count
    // anew for each byte.
    while (poll(&wait, 1, 10'000) > 0) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    // ok() stays false here, but server_ is set, so the destructor still stops the process.
    if (number.empty()) return;
    name_ = ":" + number;
    connection_ = XOpenDisplay(name_.c_str());
    XSetErrorHandler(ignore_x_errors);
}

XDisplay::~XDisplay() {
    // The connection goes first, while the server is there to answer.
    if (connection_ != nullptr) XCloseDisplay(connection_);
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

void XDisplay::end_server() {
    if (server_ <= 0) return;
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    // Keeps the destructor from signalling a process number that is already reaped and may be in
    // use again.
    server_ = -1;
    // Closing a connection to a server that is gone is an error Xlib ends
    // the process for: this one is dropped as it is.
    connection_ = nullptr;
}

std::optional<unsigned long> XDisplay::wait_for_window(const std::string& title, double timeout_s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<unsigned long> found;
        // The tree is asked for afresh each round, since a window may be created, mapped or given
        // its title at different moments. Only direct children of the root are looked at, which is
        // where top-level windows are when no window manager reparents them.
        if (XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(connection_, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable && window_title(connection_, children[i]) == title) {
                    found = children[i];
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::vector<std::string> XDisplay::shown_window_titles() {
    std::vector<std::string> titles;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children, &count) == 0) return titles;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window destroyed since the query fails here and is left out.
        if (XGetWindowAttributes(connection_, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        if (std::string title = window_title(connection_, children[i]); !title.empty()) titles.push_back(title);
    }
    if (children != nullptr) XFree(children);
    return titles;
}

std::vector<std::uint32_t> XDisplay::window_icon(unsigned long window, int size_px) {
    std::vector<std::uint32_t> icon;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection_, window, XInternAtom(connection_, "_NET_WM_ICON", False), 0, 1 << 24, False,
                           XA_CARDINAL, &type, &format, &items, &left, &data) != Success ||
        data == nullptr) {
        return icon;
    }
    // Width, height, then the pixels, for each size in turn; Xlib hands
    // 32-bit items over as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // Each step passes one whole icon: a 16x16 one takes values 0 to 257, two for its size and 256
    // pixels, so the next starts at 258.
    for (unsigned long at = 0; format == 32 && at + 2 <= items;) {
        const unsigned long width = values[at], height = values[at + 1];
        // The loop condition keeps this subtraction from wrapping. An icon that claims more pixels
        // than are left ends the search with an empty result.
        if (width * height > items - at - 2) break;
        if (width == static_cast<unsigned long>(size_px) && height == width) {
            for (unsigned long i = 0; i < width * height; ++i) {
                // Keeps the low 32 bits, whatever a wider long holds above them.
                icon.push_back(static_cast<std::uint32_t>(values[at + 2 + i]));
            }
            break;
        }
        at += 2 + width * height;
    }
    XFree(data);
    return icon;
}

// True for an unmapped window too, as the server still knows it.
bool XDisplay::window_exists(unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(connection_, window, &attributes) != 0;
}

WindowImage XDisplay::capture(unsigned long window) {
    WindowImage image;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(connection_, window, &attributes) == 0) return image;
    // Fails for a window that is unmapped or partly off the screen; the caller then gets a 0 by 0
    // image without pixels.
    XImage* shot = XGetImage(connection_, window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr) return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.reserve(static_cast<std::size_t>(image.width * image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(shot, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(shot);
    return image;
}

void XDisplay::resize(unsigned long window, int width, int height) {
    // At the origin, so that all of it is on the screen, which capturing it needs.
    XMoveResizeWindow(connection_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Returns once the server has handled the request; the program may still have to draw at its
    // new size.
    XSync(connection_, False);
}

void XDisplay::focus(unsigned long window) {
    // The server refuses the focus to a window that is not viewable, and the error handler drops
    // that refusal.
    XSetInputFocus(connection_, window, RevertToParent, CurrentTime);
    XSync(connection_, False);
}

void XDisplay::request_close(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. That client decides what to do, so the window may outlive this call.
    XSendEvent(connection_, window, False, NoEventMask, &event);
    XSync(connection_, False);
}

bool XDisplay::press_keys(const std::string& keys) {
    const std::string display = "DISPLAY=" + name_;
    char* argv[] = {const_cast<char*>("xdotool"), const_cast<char*>("key"), const_cast<char*>(keys.c_str()), nullptr};
    // DISPLAY leads xdotool to this server rather than to the desktop of whoever runs the tests.
    // The keys go to the window that has the focus there, so focus() comes before.
    char* envp[] = {const_cast<char*>(display.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, envp) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace e2e
