// The x87 unit's control word on the thread that computes the reals: 64-bit
// precision and rounding to nearest, which the extended format's results
// assume. A thread can start with less (53 bits is some systems' default)
// and a library can change it.
#pragma once

#include <cstdint>
#include <string>

namespace screen {

// The control word the reals are computed with: every exception masked,
// 64-bit precision, rounding to nearest.
inline constexpr std::uint16_t x87_extended_control_word = 0x037F;

// Sets the calling thread's control word to x87_extended_control_word and
// reads it back; false with the reason when the unit does not keep it.
// True at once on a host without an x87 unit.
bool use_x87_extended_precision(std::string& reason);

// The calling thread's control word, 0 on a host without an x87 unit.
std::uint16_t x87_control_word();
void set_x87_control_word(std::uint16_t word);

}  // namespace screen
