// Random extended-precision operands drawn to hit the hard cases of rounding:
// short significands (exact products and ties), runs of ones and zeros
// (carries), values just beside binary32 and binary64 rounding boundaries,
// the edges of the exponent range, and pairs of close or far-apart values;
// and every class of 80-bit pattern, the non-canonical ones among them.
#pragma once

#include <cstdint>
#include <random>

#include "vga_demos/detail/soft_extended.h"

namespace screen::testing {

// The classes of 80-bit patterns. The last four the x87 unit refuses as
// operands; pseudo-denormals it reads as normal values.
enum class Encoding {
    zero,
    subnormal,
    pseudo_denormal,
    normal,
    infinity,
    quiet_nan,
    signalling_nan,
    unnormal,
    pseudo_zero,
    pseudo_infinity,
    pseudo_nan,
    count
};

class ExtendedOperands {
public:
    explicit ExtendedOperands(std::uint64_t seed) : random_(seed) {}

    // A finite value, normal or subnormal, never a pseudo-denormal.
    SoftExtended any() {
        switch (below(8)) {
        case 0: return with_exponent(exponent_anywhere(), [&] { return significand(); });
        case 1: return with_exponent(exponent_near(16383, 80), [&] { return short_significand(); });
        case 2: return with_exponent(exponent_near(16383, 80), [&] { return run_significand(); });
        case 3: return beside_binary(below(2) == 0 ? 24 : 53);
        case 4: return with_exponent(exponent_edge(), [&] { return below(2) == 0 ? significand() : run_significand(); });
        case 5: return SoftExtended::from(static_cast<std::int16_t>(random_()));
        case 6: return with_exponent(exponent_near(16383, 20), [&] { return significand(); });
        default:
            return with_exponent(exponent_near(16383, 4000),
                                 [&] { return below(2) == 0 ? significand() : short_significand(); });
        }
    }

    // A second operand for a: close to it (cancellation), its negation, a
    // shifted copy (ties in sums), or unrelated.
    SoftExtended partner(SoftExtended a) {
        const ExtendedBits bits = a.bits();
        const std::int32_t exponent = bits.sign_exponent & 0x7FFF;
        // Each case draws in one sequence (see with_exponent).
        switch (below(8)) {
        case 6: {
            // Near half a unit in a's last place, with low bits that decide a
            // tie only when the sum keeps them.
            const std::uint64_t low = below(16);
            return with_exponent(exponent - 62 - static_cast<std::int32_t>(below(4)),
                                 [&] { return below(2) == 0 ? (std::uint64_t{1} << 63) | low : ~low; });
        }
        case 0: return with_exponent(exponent, [&] { return bits.significand + below(5) - 2; });
        case 1: return below(2) == 0 ? -a : a;
        case 2: {
            const std::int32_t shifted = exponent - static_cast<std::int32_t>(below(140));
            return with_exponent(shifted, [&] { return below(2) == 0 ? bits.significand : run_significand(); });
        }
        case 3: return with_exponent(exponent_near(exponent, 3), [&] { return short_significand(); });
        case 4:
        case 5: {
            // A product or quotient whose exponent lies at the edge
            // of overflow or of the subnormal range.
            const std::int32_t edge = below(2) == 0 ? 32766 : 1;
            const std::int32_t target = edge + static_cast<std::int32_t>(below(5)) - 2;
            const std::int32_t partner_exponent = below(2) == 0 ? target + 16382 - exponent : exponent + 16383 - target;
            return with_exponent(partner_exponent, [&] { return significand(); });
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
        return with_exponent(16383 + unbiased, [&] { return kept; });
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
        return with_exponent(16383 + unbiased, [&] { return value; });
    }

    // A pattern of the given class with random sign and bits.
    SoftExtended encoding(Encoding kind) {
        constexpr std::uint64_t top = std::uint64_t{1} << 63, quiet = std::uint64_t{1} << 62;
        const bool negative = sign();
        const std::uint64_t bits = random_();
        // Normal exponents near the bottom too, where pseudo-denormals and
        // subnormals meet them.
        const auto exponent = static_cast<std::int32_t>(below(2) == 0 ? 1 + below(32766) : 1 + below(70));
        const std::uint64_t fraction = bits & ~top;
        switch (kind) {
        case Encoding::zero: return SoftExtended::make(negative, 0, 0);
        case Encoding::subnormal: return SoftExtended::make(negative, 0, fraction | 1);
        case Encoding::pseudo_denormal: return SoftExtended::make(negative, 0, bits | top);
        case Encoding::normal: return SoftExtended::make(negative, exponent, bits | top);
        case Encoding::infinity: return SoftExtended::make(negative, 0x7FFF, top);
        case Encoding::quiet_nan: return SoftExtended::make(negative, 0x7FFF, bits | top | quiet);
        case Encoding::signalling_nan: return SoftExtended::make(negative, 0x7FFF, (fraction & ~quiet) | top | 1);
        case Encoding::unnormal: return SoftExtended::make(negative, exponent, fraction | 1);
        case Encoding::pseudo_zero: return SoftExtended::make(negative, exponent, 0);
        case Encoding::pseudo_infinity: return SoftExtended::make(negative, 0x7FFF, 0);
        case Encoding::pseudo_nan: return SoftExtended::make(negative, 0x7FFF, fraction | 1);
        case Encoding::count: break;
        }
        return SoftExtended::make(negative, 0, 0);
    }
    SoftExtended any_encoding() { return encoding(static_cast<Encoding>(below(static_cast<int>(Encoding::count)))); }

    // A second pattern for a: often a's significand under the other sign or
    // quietness (the ties in the choice between two not-a-numbers), or a
    // canonical value.
    SoftExtended encoding_partner(SoftExtended a) {
        const ExtendedBits bits = a.bits();
        switch (below(4)) {
        case 0: {
            const std::uint64_t quietness = below(2) == 0 ? 0 : std::uint64_t{1} << 62;
            return SoftExtended::make(sign(), bits.sign_exponent & 0x7FFF, bits.significand ^ quietness);
        }
        case 1: return any();
        default: return any_encoding();
        }
    }

    std::uint64_t below(std::uint64_t n) { return random_() % n; }

private:
    // The exponent is drawn first, then the significand, then the sign: one
    // draw after another, so that every compiler gives the same operands.
    template <typename Significand>
    SoftExtended with_exponent(std::int32_t exponent, Significand draw_significand) {
        const std::uint64_t significand = draw_significand();
        return make(sign(), exponent, significand);
    }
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
        const std::int32_t edge = edges[below(10)];
        return edge + (below(2) == 0 ? 0 : static_cast<std::int32_t>(below(3)));
    }

    std::mt19937_64 random_;
};

}  // namespace screen::testing
