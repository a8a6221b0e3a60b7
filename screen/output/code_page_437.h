// The PC's character set, code page 437: which character code a typed
// Unicode character has.
#pragma once

#include <cstdint>

namespace screen {

// The code page 437 character of a Unicode code point, 0 when it has none.
// Code points below 128 keep their value.
std::uint8_t cp437_from_unicode(char32_t code_point);

}  // namespace screen
