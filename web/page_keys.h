// How a key press on the page becomes the PC keyboard's key pair:
// KeyboardEvent.code names the physical key, which the shared table knows by
// its USB HID usage; KeyboardEvent.key gives the character the layout typed.
#pragma once

#include <optional>
#include <string_view>

#include "screen/output/pc_key_table.h"

namespace web {

// The USB HID usage of a KeyboardEvent.code; unknown for a key the PC
// keyboard does not have.
screen::KeyUsage key_usage_of_code(std::string_view code);

// The pair of a key press; none for a key that gives the PC keyboard
// nothing (a modifier, a lock key, a key it lacks, a dead key).
std::optional<screen::KeyPress> page_key_press(std::string_view code, std::string_view key,
                                               screen::KeyModifiers modifiers);

}  // namespace web
