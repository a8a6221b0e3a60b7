// Sine and cosine before rounding: a fixed-point value of N words with a
// bound on its error, from which SoftExtended rounds when the bound keeps
// the exact value away from the rounding boundary (the tests check these
// bounds against MPFR).
#pragma once

#include <cstdint>

#include "screen/numeric/fixed_words.h"
#include "vga_demos/detail/soft_extended.h"

namespace screen::sine_estimate {

// (-1)^negative * mantissa * 2^exponent, off the exact value by less than
// error units of the mantissa's last place; mantissa normalized, or 0 for
// an estimate of sin 0.
template <int N>
struct Estimate {
    bool negative = false;
    std::int32_t exponent = 0;
    fixed_words::Words<N> mantissa{};
    std::uint64_t error = 0;
};

// Precisions: 2 words (the first evaluation), then 4 and 8.
constexpr int first_words = 2;
constexpr int second_words = 4;
constexpr int last_words = 8;

// For finite x with 2^-40 <= |x| (smaller arguments give x and 1 exactly
// rounded without a series).
template <int N>
Estimate<N> estimate(SoftExtended x, bool cosine);

// Whether the estimate rounds to the same 64-bit significand wherever in
// its error bound the exact value lies.
template <int N>
bool decides_rounding(const Estimate<N>& estimate);

// The estimate rounded to nearest (ties to even).
template <int N>
SoftExtended rounded(const Estimate<N>& estimate);

}  // namespace screen::sine_estimate
