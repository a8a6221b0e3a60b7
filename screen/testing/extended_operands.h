// Random extended-precision operands drawn to hit the hard cases of rounding:
// short significands (exact products and ties), runs of ones and zeros
// (carries), values just beside binary32 and binary64 rounding boundaries,
// the edges of the exponent range, and pairs of close or far-apart values.
#pragma once

#include <cstdint>
#include <random>

#include "screen/soft_extended.h"

namespace screen::testing {

class ExtendedOperands {
public:
    explicit ExtendedOperands(std::uint64_t seed) : random_(seed) {}

    // A finite value, normal or subnormal, never a pseudo-denormal.
    SoftExtended any() {
        switch (below(8)) {
        case 0: return make(sign(), exponent_anywhere(), significand());
        case 1: return make(sign(), exponent_near(16383, 80), short_significand());
        case 2: return make(sign(), exponent_near(16383, 80), run_significand());
        case 3: return beside_binary(below(2) == 0 ? 24 : 53);
        case 4: return make(sign(), exponent_edge(), below(2) == 0 ? significand() : run_significand());
        case 5: return SoftExtended::from(static_cast<std::int16_t>(random_()));
        case 6: return make(sign(), exponent_near(16383, 20), significand());
        default: return make(sign(), exponent_near(16383, 4000), below(2) == 0 ? significand() : short_significand());
        }
    }

    // A second operand for a: close to it (cancellation), its negation, a
    // shifted copy (ties in sums), or unrelated.
    SoftExtended partner(SoftExtended a) {
        const ExtendedBits bits = a.bits();
        const std::int32_t exponent = bits.sign_exponent & 0x7FFF;
        switch (below(8)) {
        case 6: {
            // Near half a unit in a's last place, with low bits that decide a
            // tie only when the sum keeps them.
            const std::uint64_t low = below(16);
            return make(sign(), exponent - 62 - static_cast<std::int32_t>(below(4)),
                        below(2) == 0 ? (std::uint64_t{1} << 63) | low : ~low);
        }
        case 0: return make(sign(), exponent, bits.significand + static_cast<std::uint64_t>(below(5)) - 2);
        case 1: return below(2) == 0 ? -a : a;
        case 2: {
            const std::int32_t shifted = exponent - static_cast<std::int32_t>(below(140));
            return make(sign(), shifted < 0 ? 0 : shifted, below(2) == 0 ? bits.significand : run_significand());
        }
        case 3: return make(sign(), exponent_near(exponent, 3), short_significand());
        case 4:
        case 5: {
            // A product or quotient whose exponent lies at the edge
            // of overflow or of the subnormal range.
            const std::int32_t target = (below(2) == 0 ? 32766 : 1) + static_cast<std::int32_t>(below(5)) - 2;
            const std::int32_t partner_exponent = below(2) == 0 ? target + 16382 - exponent : exponent + 16383 - target;
            return make(sign(), partner_exponent < 0 ? 0 : partner_exponent, significand());
        }
        default: return any();
        }
    }

    // A value within a few units of the extended format's last place of a
    // binary32 or binary64 rounding boundary (a representable value or a
    // halfway point), in the format's normal, subnormal or overflow range.
    SoftExtended beside_binary(int precision) {
        const int dropped = 64 - precision;
        std::uint64_t kept = significand() >> dropped << dropped;
        const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        const std::uint64_t offsets[] = {0, half, half - 1, half + 1, (std::uint64_t{1} << dropped) - 1, 1};
        kept += offsets[below(6)];
        if (below(4) == 0) kept -= 2;
        const std::int32_t limit = precision == 24 ? 127 : 1023;
        const std::int32_t smallest = precision == 24 ? -149 : -1074;
        std::int32_t unbiased = 0;
        switch (below(4)) {
        case 0: unbiased = static_cast<std::int32_t>(below(2 * limit)) - limit; break;
        case 1: unbiased = smallest - 2 + static_cast<std::int32_t>(below(precision + 4)); break;
        case 2: unbiased = limit - 1 + static_cast<std::int32_t>(below(3)); break;
        default: unbiased = static_cast<std::int32_t>(below(40)) - 20;
        }
        return make(sign(), 16383 + unbiased, kept | (std::uint64_t{1} << 63));
    }

    // A value near a whole number or a half, up to beyond the 64-bit range.
    SoftExtended near_whole() {
        const std::int32_t unbiased = static_cast<std::int32_t>(below(70)) - 3;
        std::uint64_t value = significand();
        const int fraction_bits = 63 - unbiased;
        if (fraction_bits > 0 && fraction_bits < 64) {
            const std::uint64_t whole = value >> fraction_bits << fraction_bits;
            const std::uint64_t one = std::uint64_t{1} << fraction_bits;
            const std::uint64_t half = one >> 1;
            const std::uint64_t offsets[] = {0, half, half - 1, half + 1, 1, one - 1};
            value = whole + offsets[below(6)];
        }
        return make(sign(), 16383 + unbiased, value | (std::uint64_t{1} << 63));
    }

    std::uint64_t below(std::uint64_t n) { return random_() % n; }

private:
    static SoftExtended make(bool negative, std::int32_t exponent, std::uint64_t significand) {
        if (exponent <= 0) return SoftExtended::make(negative, 0, significand & ~(std::uint64_t{1} << 63));
        if (exponent > 32766) exponent = 32766;
        return SoftExtended::make(negative, exponent, significand | (std::uint64_t{1} << 63));
    }
    bool sign() { return (random_() & 1) != 0; }
    std::uint64_t significand() { return random_(); }
    std::uint64_t short_significand() {
        const int bits = 1 + static_cast<int>(below(40));
        return (random_() | (std::uint64_t{1} << 63)) >> (64 - bits) << (64 - bits);
    }
    // Alternating runs of ones and zeros of random lengths.
    std::uint64_t run_significand() {
        std::uint64_t value = 0;
        bool ones = true;
        for (int position = 64; position > 0;) {
            const int run = 1 + static_cast<int>(below(20));
            const int length = run < position ? run : position;
            position -= length;
            if (ones) value |= (~std::uint64_t{0} >> (64 - length)) << position;
            ones = !ones;
        }
        return value;
    }
    std::int32_t exponent_anywhere() { return static_cast<std::int32_t>(below(32767)); }
    std::int32_t exponent_near(std::int32_t centre, std::int32_t spread) {
        return centre - spread + static_cast<std::int32_t>(below(2 * spread + 1));
    }
    std::int32_t exponent_edge() {
        const std::int32_t edges[] = {0, 1, 2, 63, 64, 65, 32766, 32765, 32700, 16383 + 16383 / 2};
        return edges[below(10)] + (below(2) == 0 ? 0 : static_cast<std::int32_t>(below(3)));
    }

    std::mt19937_64 random_;
};

}  // namespace screen::testing
