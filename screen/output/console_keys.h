// How a key pressed on a Windows console becomes the PC keyboard's key pair:
// its scan code (the PC's own) named as the physical key, the console's
// modifier flags, and the layout's character, through the shared key table.
#pragma once

#include <optional>

#include "screen/output/pc_key_table.h"
#include "screen/platform/terminal.h"

namespace screen {

// The physical key of a set-1 scan code; extended for the E0-prefixed twin.
KeyUsage key_usage_of_scan_code(std::uint16_t scan_code, bool extended);

// The modifiers of the console's flags. Right Alt with left Ctrl is how
// Windows reports AltGr.
KeyModifiers key_modifiers_of_console(std::uint32_t control_state);

// The pair of a console key press; none for a key the PC keyboard gives
// nothing for (a modifier alone, a lock key).
std::optional<KeyPress> console_key_press(const platform::ConsoleKey& key);

}  // namespace screen
