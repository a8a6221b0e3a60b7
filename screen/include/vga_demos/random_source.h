/// \file
/// The process's pseudo-random generator: a 24-bit linear congruential
/// sequence with a fixed start, so every run sees the same values.
#pragma once

#include <cstdint>

#include "vga_demos/config.h"

namespace screen {

/// A 24-bit linear congruential generator: state = (state * multiplier +
/// increment) & state_mask at each step.
class VGA_DEMOS_API RandomSource {
public:
    static constexpr std::uint32_t initial_state = 0x050000;  ///< The state every run starts from.
    static constexpr std::uint32_t multiplier = 0xFD43FD;     ///< The step's multiplier.
    static constexpr std::uint32_t increment = 0xC39EC3;      ///< The step's increment.
    static constexpr std::uint32_t state_mask = 0xFFFFFF;     ///< The state's 24 bits.

    /// Advances the state by one step and returns it as k / 2^24, in [0, 1).
    float next();

    /// The state after the last step.
    std::uint32_t random_state() const { return random_state_; }

private:
    std::uint32_t random_state_ = initial_state;
};

/// The one generator of the process, in its initial state until the program
/// first draws from it.
VGA_DEMOS_API RandomSource& process_random_source();

}  // namespace screen
