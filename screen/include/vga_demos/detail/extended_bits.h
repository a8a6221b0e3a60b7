// The 80-bit encoding of an extended-precision value, the same whichever
// implementation of the format holds it: a sign bit and a 15-bit biased
// exponent, then a 64-bit significand whose top bit is the integer bit.
#pragma once

#include <cstdint>

namespace screen {

struct ExtendedBits {
    std::uint16_t sign_exponent = 0;
    std::uint64_t significand = 0;

    friend constexpr bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

}  // namespace screen
