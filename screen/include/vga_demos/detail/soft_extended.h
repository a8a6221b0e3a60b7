// The x87 extended format computed in integers, for hosts whose compiler has
// no such long double: every operation gives the value, bit for bit, that the
// x87 unit gives with its control word at 64-bit precision and rounding to
// nearest (masked exceptions: overflow gives infinity, invalid operations the
// default not-a-number, tiny results become subnormal), for every 80-bit
// pattern: a not-a-number operand comes back quieted, and the encodings the
// unit refuses (unnormals, pseudo-infinities, pseudo-NaNs) make the operation
// invalid.
#pragma once

// Bit casts use the compiler's __builtin_bit_cast: the browser build's
// standard library has no std::bit_cast.
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "vga_demos/config.h"
#include "vga_demos/detail/extended_bits.h"
#include "vga_demos/detail/wide.h"

namespace screen {

namespace soft_extended_detail {

constexpr std::int32_t exponent_bias = 16383;
constexpr std::int32_t special_exponent = 0x7FFF;
constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;
// A significand s with biased exponent e stands for s * 2^(e - scale_offset).
constexpr std::int32_t scale_offset = exponent_bias + 63;

// std::bit_cast, which some standard libraries still lack (that of the
// WebAssembly toolchain here among them).
template <typename To, typename From>
constexpr To bit_cast(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}

constexpr int leading_zeros(Wide value) {
    const std::uint64_t high = high_half(value);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// Shifts right, keeping any lost bit as a one in the lowest place so that
// rounding still sees an inexact value.
constexpr Wide shift_right_sticky(Wide value, int shift) {
    if (shift == 0) return value;
    if (shift >= 128) return value != 0 ? 1 : 0;
    const bool lost = (value << (128 - shift)) != 0;
    return (value >> shift) | static_cast<Wide>(lost);
}

// A finite non-zero value with its significand normalized (top bit set);
// subnormals get an exponent below 1.
struct Unpacked {
    bool negative;
    std::int32_t exponent;
    std::uint64_t significand;
};

struct Quotient {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

// The dividend x * 2^shift in 64-bit words, for x and d with their top bits
// set and shift 63 or 64, whichever makes the quotient by d 64 bits long:
// the high word is below d.
struct Dividend {
    std::uint64_t high;
    std::uint64_t low;
};
constexpr Dividend shifted_dividend(std::uint64_t x, int shift) {
    // Without a branch: which shift it is depends on the operands.
    const int extra = shift - 63;
    return {x >> (1 - extra), (x << 63) & (static_cast<std::uint64_t>(extra) - 1)};
}

// floor((high * 2^64 + low) / d) and its remainder, d with its top bit set
// and high below d. Schoolbook division in two 32-bit digits, each estimated
// from d's top digit by a 64 by 32-bit division and corrected at most twice;
// inline, where the compiler's 128-bit division calls a general library
// routine. (Estimates through a binary64 reciprocal with one exact
// correction cost as much in WebAssembly, and twice as much natively.)
constexpr Quotient divide_by_digits(Dividend n, std::uint64_t d) {
    constexpr std::uint64_t digit = std::uint64_t{1} << 32, mask = digit - 1;
    const std::uint64_t d1 = d >> 32, d0 = d & mask;
    const std::uint64_t n1 = n.low >> 32, n0 = n.low & mask;
    // One quotient digit of (top * 2^32 + next) / d, top below d.
    const auto quotient_digit = [&](std::uint64_t top, std::uint64_t next) {
        std::uint64_t q = top / d1;
        std::uint64_t estimate_rest = top - q * d1;
        while (q >= digit || q * d0 > ((estimate_rest << 32) | next)) {
            --q;
            estimate_rest += d1;
            if (estimate_rest >= digit) break;
        }
        return q;
    };
    const std::uint64_t q1 = quotient_digit(n.high, n1);
    const std::uint64_t middle = (n.high << 32) + n1 - q1 * d;
    const std::uint64_t q0 = quotient_digit(middle, n0);
    return {(q1 << 32) | q0, (middle << 32) + n0 - q0 * d};
}

// floor(x * 2^shift / d) and its remainder (see shifted_dividend). On 64-bit
// hosts the library's 128-bit division is as fast, with the hardware's 128 by
// 64-bit division where there is one.
constexpr Quotient divide_significands(std::uint64_t x, std::uint64_t d, int shift) {
#if defined(__SIZEOF_INT128__) && UINTPTR_MAX > 0xFFFFFFFFu
    auto dividend = static_cast<unsigned __int128>(x) << 63;
    if (shift == 64) dividend <<= 1;
    const auto quotient = static_cast<std::uint64_t>(dividend / d);
    return {quotient, static_cast<std::uint64_t>(dividend) - quotient * d};
#else
    return divide_by_digits(shifted_dividend(x, shift), d);
#endif
}

// floor((2^128 - 1) / d) - 2^64 for d with its top bit set: the reciprocal
// that turns a division by d into products.
constexpr std::uint64_t reciprocal_word(std::uint64_t d) { return divide_by_digits({~d, ~std::uint64_t{0}}, d).quotient; }

// The quotient and remainder of divide_by_digits from d's reciprocal word
// v: one full and one low product and at most two corrections (Moller and
// Granlund's division of two words by one with an invariant divisor).
constexpr Quotient divide_by_reciprocal(Dividend n, std::uint64_t d, std::uint64_t v) {
    const Wide product = multiply_wide(v, n.high);
    const std::uint64_t estimate_low = static_cast<std::uint64_t>(product) + n.low;
    std::uint64_t q = high_half(product) + n.high + 1 + (estimate_low < n.low ? 1 : 0);
    std::uint64_t r = n.low - q * d;
    // The first correction is as likely as not: a mask, not a branch.
    const std::uint64_t over = 0 - static_cast<std::uint64_t>(r > estimate_low);
    q += over;
    r += d & over;
    if (r >= d) [[unlikely]] {
        ++q;
        r -= d;
    }
    return {q, r};
}

// A word below the quotient that rounds as the remainder does against half
// the divisor: zero, below, at or above half a unit.
constexpr std::uint64_t rounding_word(std::uint64_t remainder, std::uint64_t divisor) {
    const std::uint64_t rest = divisor - remainder;
    return remainder == 0 ? 0 : remainder < rest ? 1 : remainder == rest ? integer_bit : ~std::uint64_t{0};
}

// 1 where a word kept and the word below it round up to nearest, ties to
// even: the lower word above half, or at half with the kept word odd. An
// expression, not a branch: the lower word is as good as random.
constexpr std::uint64_t rounds_up(std::uint64_t kept, std::uint64_t below) {
    return (below >> 63) & (static_cast<std::uint64_t>((below << 1) != 0) | (kept & 1));
}

// The full product of two significands in 64-bit halves.
constexpr Product64 multiply_significands(std::uint64_t a, std::uint64_t b) {
    const Wide product = multiply_wide(a, b);
    return {high_half(product), static_cast<std::uint64_t>(product)};
}

}  // namespace soft_extended_detail

class SoftExtended {
public:
    constexpr SoftExtended() = default;
    constexpr explicit SoftExtended(ExtendedBits bits)
        : significand_(bits.significand), sign_exponent_(bits.sign_exponent) {}

    constexpr ExtendedBits bits() const { return {static_cast<std::uint16_t>(sign_exponent_), significand_}; }

    static constexpr SoftExtended from(std::int64_t value);
    static constexpr SoftExtended from(std::uint64_t value);
    static constexpr SoftExtended from(double value);
    static constexpr SoftExtended from(float value);
    template <typename T>
        requires std::is_integral_v<T>
    static constexpr SoftExtended from(T value) {
        if constexpr (std::is_signed_v<T>) {
            return from(static_cast<std::int64_t>(value));
        } else {
            return from(static_cast<std::uint64_t>(value));
        }
    }

    constexpr bool negative() const { return (sign_exponent_ >> 15) != 0; }
    constexpr std::int32_t biased_exponent() const { return sign_exponent_ & 0x7FFF; }
    constexpr std::uint64_t significand() const { return significand_; }
    constexpr bool is_zero() const { return biased_exponent() == 0 && significand_ == 0; }
    constexpr bool is_finite() const { return biased_exponent() != soft_extended_detail::special_exponent; }
    constexpr bool is_nan() const { return !is_finite() && (significand_ << 1) != 0; }
    // A non-zero exponent without the integer bit: an unnormal (a pseudo-zero
    // among them), a pseudo-infinity or a pseudo-NaN. The unit takes none of
    // them as an operand. Pseudo-denormals (a zero exponent with the integer
    // bit) it takes, as the normal value of the same bits with exponent 1.
    constexpr bool is_unsupported() const {
        return biased_exponent() != 0 && (significand_ & soft_extended_detail::integer_bit) == 0;
    }
    // A canonical normal value: the operands of the fast paths.
    constexpr bool is_normal() const {
        return static_cast<std::uint32_t>(biased_exponent() - 1) < soft_extended_detail::special_exponent - 1 &&
               (significand_ & soft_extended_detail::integer_bit) != 0;
    }

    constexpr SoftExtended operator-() const { return with_sign(!negative()); }
    constexpr SoftExtended abs() const { return with_sign(false); }
    constexpr SoftExtended floor() const { return whole(true); }
    constexpr SoftExtended trunc() const { return whole(false); }

    // Nearest whole number, ties to even; a value beyond the 64-bit range or
    // not a number gives -2^63, as the x87 integer store does.
    constexpr std::int64_t round_to_int64() const;
    constexpr float to_float() const;
    constexpr double to_double() const;

    VGA_DEMOS_API SoftExtended sine() const;
    VGA_DEMOS_API SoftExtended cosine() const;

    [[gnu::always_inline]] friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
        return a.sum(b, b.negative());
    }
    [[gnu::always_inline]] friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) {
        return a.sum(b, !b.negative());
    }
    friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b);

    // A divisor prepared for many quotients: a / Divisor(b) is a / b, bit
    // for bit. A normal divisor's reciprocal word turns each quotient into
    // products, where dividing by digits takes two hardware divisions.
    class Divisor;
    friend constexpr SoftExtended operator/(SoftExtended a, const Divisor& b);

    // Not-a-numbers and refused encodings are unordered: every comparison
    // with them is false.
    friend constexpr bool operator==(SoftExtended a, SoftExtended b) {
        return ordered(a, b) && a.order_key() == b.order_key();
    }
    friend constexpr bool operator<(SoftExtended a, SoftExtended b) {
        return ordered(a, b) && a.order_key() < b.order_key();
    }
    friend constexpr bool operator<=(SoftExtended a, SoftExtended b) {
        return ordered(a, b) && a.order_key() <= b.order_key();
    }
    friend constexpr bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
    friend constexpr bool operator>=(SoftExtended a, SoftExtended b) { return b <= a; }

    static constexpr SoftExtended make(bool negative, std::int32_t biased_exponent, std::uint64_t significand) {
        return SoftExtended(ExtendedBits{
            static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased_exponent), significand});
    }
    static constexpr SoftExtended zero(bool negative) { return make(negative, 0, 0); }
    static constexpr SoftExtended infinity(bool negative) {
        return make(negative, soft_extended_detail::special_exponent, soft_extended_detail::integer_bit);
    }
    // The x87's default not-a-number, the result of every invalid operation.
    static constexpr SoftExtended indefinite() {
        return make(true, soft_extended_detail::special_exponent, 0xC000000000000000);
    }
    // The result of an operation with a not-a-number operand, a and b both
    // taken encodings: the not-a-number quieted; of two, a quiet one before a
    // signalling one, then the larger significand, then the positive one.
    static constexpr SoftExtended propagated_nan(SoftExtended a, SoftExtended b);

    // Rounds mantissa * 2^(exponent - scale_offset - 64), mantissa with its top
    // bit set, to nearest with ties to even: an overflow gives infinity, a
    // value below the normal range a subnormal or zero.
    static constexpr SoftExtended round(bool negative, std::int32_t exponent, soft_extended_detail::Wide mantissa);
    // The same for a result in the normal range or above it, its mantissa in
    // 64-bit halves.
    static constexpr SoftExtended round_normal(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low) {
        return increment_normal(negative, exponent, high, soft_extended_detail::rounds_up(high, low));
    }
    // The same with the rounding's increment, 0 or 1, already known.
    static constexpr SoftExtended increment_normal(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t up) {
        high += up;
        if (high == 0) [[unlikely]] {
            high = soft_extended_detail::integer_bit;
            ++exponent;
        }
        if (exponent >= soft_extended_detail::special_exponent) [[unlikely]] return infinity(negative);
        return make(negative, exponent, high);
    }

    constexpr soft_extended_detail::Unpacked unpack() const {
        const std::int32_t exponent = biased_exponent();
        if (exponent != 0) return {negative(), exponent, significand_};
        const int shift = std::countl_zero(significand_);
        return {negative(), 1 - shift, significand_ << shift};
    }

private:
    constexpr SoftExtended with_sign(bool negative) const {
        return SoftExtended(ExtendedBits{
            static_cast<std::uint16_t>((sign_exponent_ & 0x7FFF) | (negative ? 0x8000 : 0)), significand_});
    }
    constexpr bool is_signalling() const { return is_nan() && (significand_ & soft_extended_detail::quiet_bit) == 0; }
    constexpr SoftExtended quieted() const {
        return SoftExtended(ExtendedBits{static_cast<std::uint16_t>(sign_exponent_), significand_ | soft_extended_detail::quiet_bit});
    }
    // The same value with a pseudo-denormal's exponent 1, the encoding the
    // unit gives back when it passes an operand through.
    constexpr SoftExtended canonical() const {
        if (biased_exponent() != 0 || (significand_ & soft_extended_detail::integer_bit) == 0) return *this;
        return make(negative(), 1, significand_);
    }
    static constexpr bool ordered(SoftExtended a, SoftExtended b) {
        return !a.is_nan() && !b.is_nan() && !a.is_unsupported() && !b.is_unsupported();
    }
    // Ordered values in numeric order as unsigned numbers: 2^127 plus or
    // minus the magnitude (exponent and significand, a pseudo-denormal's
    // exponent read as 1); both zeros give 2^127.
    constexpr soft_extended_detail::Wide order_key() const {
        using namespace soft_extended_detail;
        const Wide middle = static_cast<Wide>(1) << 127;
        const std::int32_t exponent =
            biased_exponent() == 0 ? static_cast<std::int32_t>(significand_ >> 63) : biased_exponent();
        const Wide magnitude = (static_cast<Wide>(exponent) << 64) | significand_;
        return negative() ? middle - magnitude : middle + magnitude;
    }
    [[gnu::always_inline]] constexpr SoftExtended sum(SoftExtended b, bool b_negative) const;
    // Every case beyond the fast paths, marked rarely taken so that it stays
    // out of line and the fast paths inline into their callers. They take
    // the operands as words, and their callers copy the result out: 32-bit
    // hosts (WebAssembly among them) pass this class through memory, and the
    // fast paths would otherwise keep their values there too.
    [[gnu::cold]] static constexpr SoftExtended general_sum(std::uint64_t a_significand, std::uint32_t a_sign_exponent,
                                                            std::uint64_t b_significand, std::uint32_t b_sign_exponent,
                                                            bool b_negative);
    [[gnu::cold]] static constexpr SoftExtended general_product(std::uint64_t a_significand, std::uint32_t a_sign_exponent,
                                                                std::uint64_t b_significand, std::uint32_t b_sign_exponent);
    [[gnu::cold]] static constexpr SoftExtended general_quotient(std::uint64_t a_significand, std::uint32_t a_sign_exponent,
                                                                 std::uint64_t b_significand, std::uint32_t b_sign_exponent);
    static constexpr SoftExtended of_words(std::uint64_t significand, std::uint32_t sign_exponent) {
        return SoftExtended(ExtendedBits{static_cast<std::uint16_t>(sign_exponent), significand});
    }
    static constexpr SoftExtended copied(SoftExtended value) { return SoftExtended(value.bits()); }
    [[gnu::always_inline]] static constexpr bool sum_of_normals(SoftExtended a, SoftExtended b, bool b_negative, SoftExtended& result);
    // The quotient of normal operands with a normal result, its significands
    // divided as divide_significands does; false for any other operands.
    template <typename Divide>
    [[gnu::always_inline]] static constexpr bool quotient_of_normals(SoftExtended a, SoftExtended b, Divide divide,
                                                                    SoftExtended& result);
    constexpr SoftExtended whole(bool toward_minus_infinity) const;
    template <int precision, int min_exponent, int max_exponent, typename Bits>
    constexpr Bits to_binary() const;
    // The value of a binary format's encoding, exactly (the inverse of
    // to_binary for every value it can hold; not-a-numbers come back quiet).
    template <int precision, int max_exponent, typename Bits>
    static constexpr SoftExtended from_binary(Bits bits);

    // The sign and exponent fill a word of their own on 32-bit hosts
    // (WebAssembly among them), which hand values to the rare cases through
    // memory: without padding the compiler keeps the fast paths' values in
    // registers. 64-bit hosts pass two registers either way and are faster
    // with 16 bits.
    using SignExponent = std::conditional_t<(UINTPTR_MAX > 0xFFFFFFFFu), std::uint16_t, std::uint64_t>;

    std::uint64_t significand_ = 0;
    SignExponent sign_exponent_ = 0;
};

class SoftExtended::Divisor {
public:
    constexpr explicit Divisor(SoftExtended value)
        : value_(value),
          reciprocal_(value.is_normal() ? soft_extended_detail::reciprocal_word(value.significand()) : 0) {}

    constexpr SoftExtended value() const { return value_; }
    constexpr std::uint64_t reciprocal() const { return reciprocal_; }

private:
    SoftExtended value_;
    std::uint64_t reciprocal_;
};

constexpr SoftExtended SoftExtended::from(std::uint64_t value) {
    if (value == 0) return zero(false);
    const int shift = std::countl_zero(value);
    return make(false, soft_extended_detail::exponent_bias + 63 - shift, value << shift);
}

constexpr SoftExtended SoftExtended::from(std::int64_t value) {
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const SoftExtended result = from(magnitude);
    return negative ? -result : result;
}

constexpr SoftExtended SoftExtended::from(double value) {
    return from_binary<53, 1023>(soft_extended_detail::bit_cast<std::uint64_t>(value));
}

constexpr SoftExtended SoftExtended::from(float value) {
    return from_binary<24, 127>(soft_extended_detail::bit_cast<std::uint32_t>(value));
}

template <int precision, int max_exponent, typename Bits>
constexpr SoftExtended SoftExtended::from_binary(Bits bits) {
    using namespace soft_extended_detail;
    constexpr int fraction_bits = precision - 1;
    // The fraction's place below the integer bit of a 64-bit significand.
    constexpr int fraction_shift = 63 - fraction_bits;
    constexpr std::int32_t exponent_field_max = 2 * max_exponent + 1;
    const bool negative = (bits >> (8 * sizeof(Bits) - 1)) != 0;
    const auto exponent = static_cast<std::int32_t>((bits >> fraction_bits) & exponent_field_max);
    const std::uint64_t fraction = bits & ((Bits{1} << fraction_bits) - 1);
    if (exponent == exponent_field_max) {
        return fraction == 0 ? infinity(negative)
                             : make(negative, special_exponent, 0xC000000000000000 | (fraction << fraction_shift));
    }
    if (exponent == 0) {
        // Subnormal: fraction * 2^(1 - max_exponent - fraction_bits), normalized here.
        if (fraction == 0) return zero(negative);
        const int shift = std::countl_zero(fraction);
        return make(negative, exponent_bias + 64 - max_exponent - fraction_bits - shift, fraction << shift);
    }
    return make(negative, exponent + (exponent_bias - max_exponent), integer_bit | (fraction << fraction_shift));
}

constexpr SoftExtended SoftExtended::round(bool negative, std::int32_t exponent, soft_extended_detail::Wide mantissa) {
    using namespace soft_extended_detail;
    if (exponent >= 1) return round_normal(negative, exponent, high_half(mantissa), static_cast<std::uint64_t>(mantissa));
    // Subnormal: the significand's scale stays that of exponent 1; rounding up
    // into the top bit makes the value the smallest normal one.
    mantissa = shift_right_sticky(mantissa, 1 - exponent);
    auto high = high_half(mantissa);
    const auto low = static_cast<std::uint64_t>(mantissa);
    high += rounds_up(high, low);
    return make(negative, (high & integer_bit) != 0 ? 1 : 0, high);
}

constexpr SoftExtended SoftExtended::propagated_nan(SoftExtended a, SoftExtended b) {
    if (!b.is_nan()) return a.quieted();
    if (!a.is_nan()) return b.quieted();
    if (a.is_signalling() != b.is_signalling()) return a.is_signalling() ? b : a;
    if (a.significand_ != b.significand_) return (a.significand_ > b.significand_ ? a : b).quieted();
    return (a.negative() ? b : a).quieted();
}

// Normal operands less than 64 places apart with a normal result, in 64-bit
// words: the exact sum or difference is the larger significand's word and
// the word of the smaller one's bits shifted out below it.
constexpr bool SoftExtended::sum_of_normals(SoftExtended a, SoftExtended b, bool b_negative, SoftExtended& result) {
    using namespace soft_extended_detail;
    std::int32_t exponent = a.biased_exponent(), other_exponent = b.biased_exponent();
    std::uint64_t larger = a.significand_, smaller = b.significand_;
    bool negative = a.negative(), other_negative = b_negative;
    if (other_exponent > exponent || (other_exponent == exponent && smaller > larger)) {
        std::swap(exponent, other_exponent);
        std::swap(larger, smaller);
        std::swap(negative, other_negative);
    }
    const int distance = exponent - other_exponent;
    if (distance >= 64) return false;
    const std::uint64_t smaller_high = smaller >> distance;
    const std::uint64_t smaller_low = distance == 0 ? 0 : smaller << (64 - distance);
    if (negative == other_negative) {
        std::uint64_t high = larger + smaller_high;
        std::uint64_t low = smaller_low;
        if (high < larger) {
            // A carry out of the top: one place more, the lost bit kept sticky.
            low = (high << 63) | (low >> 1) | (low & 1);
            high = (high >> 1) | integer_bit;
            ++exponent;
        }
        result = round_normal(negative, exponent, high, low);
        return true;
    }
    const std::uint64_t low = 0 - smaller_low;
    const std::uint64_t high = larger - smaller_high - (smaller_low != 0 ? 1 : 0);
    if (high == 0) {
        if (low != 0) return false;
        result = zero(false);
        return true;
    }
    // Cancellation of more than one place leaves at most one bit in low.
    const int shift = std::countl_zero(high);
    if (exponent - shift < 1) return false;
    if (shift == 0) {
        result = round_normal(negative, exponent, high, low);
    } else {
        result = round_normal(negative, exponent - shift, (high << shift) | (low >> (64 - shift)), low << shift);
    }
    return true;
}

constexpr SoftExtended SoftExtended::sum(SoftExtended b, bool b_negative) const {
    using namespace soft_extended_detail;
    const SoftExtended& a = *this;
    if (a.is_normal() && b.is_normal()) {
        SoftExtended result;
        if (sum_of_normals(a, b, b_negative, result)) return result;
    }
    return copied(general_sum(significand_, bits().sign_exponent, b.significand_, b.bits().sign_exponent, b_negative));
}

constexpr SoftExtended SoftExtended::general_sum(std::uint64_t a_significand, std::uint32_t a_sign_exponent,
                                                std::uint64_t b_significand, std::uint32_t b_sign_exponent, bool b_negative) {
    using namespace soft_extended_detail;
    const SoftExtended a = of_words(a_significand, a_sign_exponent), b = of_words(b_significand, b_sign_exponent);
    if (a.is_unsupported() || b.is_unsupported()) return indefinite();
    if (!a.is_finite() || !b.is_finite()) {
        if (a.is_nan() || b.is_nan()) return propagated_nan(a, b);
        if (!a.is_finite() && !b.is_finite()) return a.negative() == b_negative ? a : indefinite();
        return a.is_finite() ? infinity(b_negative) : a;
    }
    if (b.is_zero()) return a.is_zero() ? zero(a.negative() && b_negative) : a.canonical();
    if (a.is_zero()) return b.canonical().with_sign(b_negative);
    Unpacked x = a.unpack();
    Unpacked y = b.unpack();
    y.negative = b_negative;
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
        const Unpacked larger = y;
        y = x;
        x = larger;
    }
    const Wide larger = static_cast<Wide>(x.significand) << 63;
    const Wide smaller = shift_right_sticky(static_cast<Wide>(y.significand) << 63, x.exponent - y.exponent);
    const Wide total = x.negative == y.negative ? larger + smaller : larger - smaller;
    if (total == 0) return zero(false);
    const int shift = leading_zeros(total);
    return round(x.negative, x.exponent + 1 - shift, total << shift);
}

[[gnu::always_inline]] constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_detail;
    if (a.is_normal() && b.is_normal()) {
        Product64 product = multiply_significands(a.significand(), b.significand());
        std::int32_t exponent = a.biased_exponent() + b.biased_exponent() - (exponent_bias - 1);
        // A product below 2 moves up one place, without a branch.
        const int below_two = static_cast<int>(~product.high >> 63);
        product.high = (product.high << below_two) | ((product.low >> 63) & static_cast<std::uint64_t>(below_two));
        product.low <<= below_two;
        exponent -= below_two;
        if (exponent >= 1) return SoftExtended::round_normal(a.negative() != b.negative(), exponent, product.high, product.low);
    }
    return SoftExtended::copied(
        SoftExtended::general_product(a.significand(), a.bits().sign_exponent, b.significand(), b.bits().sign_exponent));
}

constexpr SoftExtended SoftExtended::general_product(std::uint64_t a_significand, std::uint32_t a_sign_exponent,
                                                    std::uint64_t b_significand, std::uint32_t b_sign_exponent) {
    using namespace soft_extended_detail;
    const SoftExtended a = of_words(a_significand, a_sign_exponent), b = of_words(b_significand, b_sign_exponent);
    if (a.is_unsupported() || b.is_unsupported()) return SoftExtended::indefinite();
    const bool negative = a.negative() != b.negative();
    if (!a.is_finite() || !b.is_finite()) {
        if (a.is_nan() || b.is_nan()) return SoftExtended::propagated_nan(a, b);
        if (a.is_zero() || b.is_zero()) return SoftExtended::indefinite();
        return SoftExtended::infinity(negative);
    }
    if (a.is_zero() || b.is_zero()) return SoftExtended::zero(negative);
    const Unpacked x = a.unpack();
    const Unpacked y = b.unpack();
    Wide product = multiply_wide(x.significand, y.significand);
    std::int32_t exponent = x.exponent + y.exponent - (exponent_bias - 1);
    if ((high_half(product) >> 63) == 0) {
        product <<= 1;
        --exponent;
    }
    return SoftExtended::round(negative, exponent, product);
}

template <typename Divide>
constexpr bool SoftExtended::quotient_of_normals(SoftExtended a, SoftExtended b, Divide divide, SoftExtended& result) {
    using namespace soft_extended_detail;
    if (!a.is_normal() || !b.is_normal()) return false;
    std::int32_t exponent = a.biased_exponent() - b.biased_exponent() + exponent_bias;
    // Both significands have their top bit set: the top bit of their
    // difference says which is smaller, with no branch on it.
    const int shift = 63 + static_cast<int>((a.significand() - b.significand()) >> 63);
    exponent -= shift - 63;
    if (exponent < 1) return false;
    const Quotient q = divide(a.significand(), b.significand(), shift);
    // Up where the remainder is above half the divisor, or at half with the
    // quotient odd.
    const std::uint64_t rest = b.significand() - q.remainder;
    const std::uint64_t up = static_cast<std::uint64_t>(q.remainder > rest) |
                             (static_cast<std::uint64_t>(q.remainder == rest) & q.quotient & 1);
    result = increment_normal(a.negative() != b.negative(), exponent, q.quotient, up);
    return true;
}

[[gnu::always_inline]] constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_detail;
    SoftExtended result;
    if (SoftExtended::quotient_of_normals(a, b, divide_significands, result)) return result;
    return SoftExtended::copied(
        SoftExtended::general_quotient(a.significand(), a.bits().sign_exponent, b.significand(), b.bits().sign_exponent));
}

[[gnu::always_inline]] constexpr SoftExtended operator/(SoftExtended a, const SoftExtended::Divisor& b) {
    using namespace soft_extended_detail;
    SoftExtended result;
    const auto divide = [&b](std::uint64_t x, std::uint64_t d, int shift) {
        return divide_by_reciprocal(shifted_dividend(x, shift), d, b.reciprocal());
    };
    if (SoftExtended::quotient_of_normals(a, b.value(), divide, result)) return result;
    const SoftExtended d = b.value();
    return SoftExtended::copied(
        SoftExtended::general_quotient(a.significand(), a.bits().sign_exponent, d.significand(), d.bits().sign_exponent));
}

constexpr SoftExtended SoftExtended::general_quotient(std::uint64_t a_significand, std::uint32_t a_sign_exponent,
                                                     std::uint64_t b_significand, std::uint32_t b_sign_exponent) {
    using namespace soft_extended_detail;
    const SoftExtended a = of_words(a_significand, a_sign_exponent), b = of_words(b_significand, b_sign_exponent);
    if (a.is_unsupported() || b.is_unsupported()) return SoftExtended::indefinite();
    const bool negative = a.negative() != b.negative();
    if (!a.is_finite() || !b.is_finite()) {
        if (a.is_nan() || b.is_nan()) return SoftExtended::propagated_nan(a, b);
        if (!a.is_finite() && !b.is_finite()) return SoftExtended::indefinite();
        return a.is_finite() ? SoftExtended::zero(negative) : SoftExtended::infinity(negative);
    }
    if (b.is_zero()) return a.is_zero() ? SoftExtended::indefinite() : SoftExtended::infinity(negative);
    if (a.is_zero()) return SoftExtended::zero(negative);
    const Unpacked x = a.unpack();
    const Unpacked y = b.unpack();
    std::int32_t exponent = x.exponent - y.exponent + exponent_bias;
    if (y.significand == integer_bit) {
        return SoftExtended::round(negative, exponent, static_cast<Wide>(x.significand) << 64);
    }
    // The quotient of the significands, taken to 64 bits; the remainder
    // against half the divisor decides the rounding.
    int shift = 63;
    if (x.significand < y.significand) {
        shift = 64;
        --exponent;
    }
    const Quotient q = divide_significands(x.significand, y.significand, shift);
    return SoftExtended::round(negative, exponent,
                               (static_cast<Wide>(q.quotient) << 64) | rounding_word(q.remainder, y.significand));
}

constexpr SoftExtended SoftExtended::whole(bool toward_minus_infinity) const {
    using namespace soft_extended_detail;
    if (is_unsupported()) return indefinite();
    if (is_nan()) return quieted();
    if (!is_finite() || is_zero()) return *this;
    const std::int32_t unbiased = biased_exponent() - exponent_bias;
    if (unbiased >= 63) return *this;
    if (unbiased < 0) {
        return toward_minus_infinity && negative() ? make(true, exponent_bias, integer_bit) : zero(negative());
    }
    const std::uint64_t fraction_mask = (std::uint64_t{1} << (63 - unbiased)) - 1;
    if ((significand_ & fraction_mask) == 0) return *this;
    const std::uint64_t cut = significand_ & ~fraction_mask;
    if (!toward_minus_infinity || !negative()) return make(negative(), biased_exponent(), cut);
    const std::uint64_t raised = cut + fraction_mask + 1;
    if (raised == 0) return make(true, biased_exponent() + 1, integer_bit);
    return make(true, biased_exponent(), raised);
}

constexpr std::int64_t SoftExtended::round_to_int64() const {
    using namespace soft_extended_detail;
    constexpr std::int64_t integer_indefinite = std::numeric_limits<std::int64_t>::min();
    const std::int32_t unbiased = biased_exponent() - exponent_bias;
    // Below 1/2 (zero, subnormals and pseudo-denormals among them) the
    // nearest whole number is 0; from 2^63 up, for infinities and
    // not-a-numbers, and for the refused encodings, there is none.
    if (static_cast<std::uint32_t>(unbiased + 1) >= 64) {
        return unbiased < -1 && !is_unsupported() ? 0 : integer_indefinite;
    }
    if ((significand_ & integer_bit) == 0) return integer_indefinite;
    // The whole part and the fraction's bits in words of their own.
    const int shift = 63 - unbiased;
    std::uint64_t whole = shift == 64 ? 0 : significand_ >> shift;
    const std::uint64_t fraction = significand_ << (unbiased + 1);
    whole += rounds_up(whole, fraction);
    if (whole > integer_bit || (whole == integer_bit && !negative())) return integer_indefinite;
    return negative() ? static_cast<std::int64_t>(0 - whole) : static_cast<std::int64_t>(whole);
}

// Rounds to a binary format of the given precision (integer bit included)
// and normal exponent range, ties to even, with subnormals and overflow to
// infinity; Bits is the format's encoding.
template <int precision, int min_exponent, int max_exponent, typename Bits>
constexpr Bits SoftExtended::to_binary() const {
    using namespace soft_extended_detail;
    constexpr int fraction_bits = precision - 1;
    constexpr int total_bits = 8 * sizeof(Bits);
    constexpr Bits sign_bit = Bits{1} << (total_bits - 1);
    constexpr Bits infinity_bits = static_cast<Bits>(max_exponent + max_exponent + 1) << fraction_bits;
    const Bits sign = negative() ? sign_bit : 0;
    if (is_unsupported()) return sign_bit | infinity_bits | (Bits{1} << (fraction_bits - 1));
    if (is_nan()) return sign | infinity_bits | (Bits{1} << (fraction_bits - 1)) |
                         static_cast<Bits>((significand_ << 2) >> (66 - precision));
    if (!is_finite()) return sign | infinity_bits;
    if (is_zero()) return sign;
    const Unpacked x = unpack();
    const std::int32_t unbiased = x.exponent - exponent_bias;
    if (unbiased > max_exponent) return sign | infinity_bits;
    const int below_normal = unbiased < min_exponent ? min_exponent - unbiased : 0;
    const int shift = 64 - precision + below_normal;
    if (shift > 64) return sign;
    const Wide scaled = static_cast<Wide>(x.significand) << 64 >> shift;
    auto kept = high_half(scaled);
    const auto dropped = static_cast<std::uint64_t>(scaled);
    kept += rounds_up(kept, dropped);
    // The integer bit (or a carry out of the fraction) adds one to the
    // exponent field, which is right for normal numbers and for subnormals
    // rounding up to the smallest normal one; a carry past the largest
    // exponent gives exactly the infinity encoding.
    const auto exponent_field = static_cast<Bits>(below_normal > 0 ? 0 : unbiased + max_exponent - 1);
    return sign | ((exponent_field << fraction_bits) + static_cast<Bits>(kept));
}

constexpr float SoftExtended::to_float() const {
    return soft_extended_detail::bit_cast<float>(to_binary<24, -126, 127, std::uint32_t>());
}

constexpr double SoftExtended::to_double() const {
    return soft_extended_detail::bit_cast<double>(to_binary<53, -1022, 1023, std::uint64_t>());
}

}  // namespace screen
