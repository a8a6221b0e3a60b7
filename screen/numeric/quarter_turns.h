// The argument reduction of sine and cosine: an argument's distance to the
// nearest multiple of pi/2, in quarter turns, to the precision an
// evaluation asks for, with 2/pi taken to as many bits as the argument's
// exponent needs so that no argument loses accuracy.
#pragma once

#include <cstdint>

#include "screen/numeric/fixed_words.h"

namespace screen {

namespace quarter_turns_detail {

constexpr int two_over_pi_words = 272;
constexpr int quarter_pi_words = 10;
extern const std::uint64_t two_over_pi_bits[two_over_pi_words];
extern const std::uint64_t quarter_pi_bits[quarter_pi_words];

}  // namespace quarter_turns_detail

// |x| * 2/pi = k + (-1)^negative * t with k = quadrant modulo 4 and
// 0 <= t <= 1/2, t = mantissa * 2^(2 - 64N - zeros), mantissa normalized
// (top bit set) unless t came out 0 (then zeros is 64(N + 3)).
//
// Error: the window of N + 2 words of 2/pi drops bits worth less than
// 2^(65 - 64(N + 2)) quarter turns (the ones before it only add multiples of
// 4), the alignment below the point drops less than 2^(2 - 64(N + 3)), and
// keeping N words of the normalized remainder less than one unit of the
// mantissa. Since t >= 2^(1 - zeros), the relative error of t is below
// 2^-64N * (2^(zeros - 62) + 2).
template <int N>
struct QuarterTurns {
    int quadrant = 0;
    bool negative = false;
    int zeros = 0;
    fixed_words::Words<N> mantissa{};
};

// pi/4 * 2^64N, truncated: below the exact value by less than one unit.
template <int N>
constexpr fixed_words::Words<N> quarter_pi() {
    static_assert(N <= quarter_turns_detail::quarter_pi_words);
    fixed_words::Words<N> result{};
    for (int i = 0; i < N; ++i) result[N - 1 - i] = quarter_turns_detail::quarter_pi_bits[i];
    return result;
}

// |x| = m * 2^q with m the 64-bit significand (top bit set) and |x| >= 1/2.
template <int N>
QuarterTurns<N> quarter_turns(std::uint64_t m, std::int32_t q) {
    using namespace fixed_words;
    using quarter_turns_detail::two_over_pi_bits;
    constexpr int window_words = N + 2, product_words = N + 3;
    // Bit k of 2/pi (weight 2^-k) times m * 2^q is a multiple of 4 for
    // k <= q - 2: the window starts at bit q - 1.
    const std::int32_t first_bit = q - 1 > 1 ? q - 1 : 1;
    const int word = (first_bit - 1) / 64, offset = (first_bit - 1) % 64;
    Words<product_words> product_of_window{};
    std::uint64_t carry = 0;
    for (int k = window_words - 1; k >= 0; --k) {
        std::uint64_t window = two_over_pi_bits[word + k] << offset;
        if (offset != 0) window |= two_over_pi_bits[word + k + 1] >> (64 - offset);
        const Wide partial = product(m, window) + carry;
        product_of_window[window_words - 1 - k] = low_word(partial);
        carry = high_word(partial);
    }
    product_of_window[product_words - 1] = carry;
    // The product has fraction_bits bits below the point; line the point up
    // two bits below the top, keeping two whole-number bits above it.
    constexpr int point = 64 * product_words - 2;
    const int fraction_bits = first_bit + 64 * window_words - 1 - q;
    const Words<product_words> aligned = fraction_bits <= point
                                             ? shift_left<product_words>(product_of_window, point - fraction_bits)
                                             : shift_right<product_words>(product_of_window, fraction_bits - point);
    QuarterTurns<N> result;
    result.quadrant = static_cast<int>(aligned[product_words - 1] >> 62);
    Words<product_words> fraction = aligned;
    fraction[product_words - 1] &= (std::uint64_t{1} << 62) - 1;
    if ((fraction[product_words - 1] >> 61) != 0) {
        // Half a quarter turn or more: count from the next quarter turn.
        result.negative = true;
        result.quadrant = (result.quadrant + 1) & 3;
        Words<product_words> one_quarter_turn{};
        one_quarter_turn[product_words - 1] = std::uint64_t{1} << 62;
        fraction = subtract<product_words>(one_quarter_turn, fraction);
    }
    result.zeros = leading_zeros<product_words>(fraction);
    if (result.zeros == 64 * product_words) return result;
    result.mantissa = top_words<N, product_words>(shift_left<product_words>(fraction, result.zeros));
    return result;
}

}  // namespace screen
