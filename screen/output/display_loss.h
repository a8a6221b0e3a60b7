// What happens when the window's display goes away mid-run (its X server
// ended or the connection broke). The display library then cannot go on and
// would end the process itself, leaving an unfinished recording behind: the
// handler given here runs instead.
#pragma once

namespace screen {

// Called on the thread that found the connection gone, from inside the
// display library, which must not be called again: it ends the process and
// never returns. The reason names the display.
using DisplayLostHandler = void (*)(const char* reason);

// Sets the handler for the display library the process has loaded (Xlib);
// false when none is loaded, as under Wayland.
bool handle_display_loss(DisplayLostHandler handler);

}  // namespace screen
