// Xlib calls its input/output error handler when the connection to the server
// fails, and ends the process with exit(1) if the handler returns; so the
// handler given never returns. Xlib is the one SDL has loaded, reached by name,
// so that the programs need no X headers or link of their own.
#include "screen/output/display_loss.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "screen/platform/module_loader.h"

struct _XDisplay;

namespace screen {
namespace {

using XIOErrorHandler = int (*)(_XDisplay*);
using XSetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);

std::atomic<DisplayLostHandler> display_lost_handler{nullptr};

int on_connection_lost(_XDisplay*) {
    const char* display = std::getenv("DISPLAY");
    const std::string reason = std::string("the display ") + (display != nullptr ? display : "") +
                               " went away: the connection to its X server was lost";
    display_lost_handler.load()(reason.c_str());
    // The handler ends the process; should it not, Xlib does.
    return 0;
}

}  // namespace

bool handle_display_loss(DisplayLostHandler handler) {
    const auto set_handler =
        reinterpret_cast<XSetIOErrorHandler>(platform::loaded_library_symbol("libX11.so.6", "XSetIOErrorHandler"));
    if (set_handler == nullptr) return false;
    display_lost_handler.store(handler);
    set_handler(on_connection_lost);
    return true;
}

}  // namespace screen
