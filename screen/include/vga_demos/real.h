/// \file
/// Real and 16-bit integer arithmetic as the programs expect it: every real
/// operation is one x87 extended-precision step, checked for overflow, invalid
/// results and division by zero; integers are 16-bit and wrap. The format is
/// the compiler's long double where that is the x87 format, and computed in
/// software elsewhere (the build chooses; see real_format.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "vga_demos/detail/extended_bits.h"
#include "vga_demos/program_end.h"
#include "vga_demos/detail/real_format.h"

namespace screen {

class RealDivisor;

/// One extended-precision intermediate value. Integers, binary32 and binary64
/// values convert to it exactly; it is reduced only through round_int,
/// to_single and to_double.
class Real {
public:
    /// Zero.
    constexpr Real() = default;
    /// The value of an integer, binary32 or binary64 value, exactly (every
    /// 64-bit integer included).
    template <typename T>
        requires std::is_integral_v<T> || std::is_same_v<T, float> || std::is_same_v<T, double>
    constexpr Real(T value) : value_(RealFormat::from(value)) {}  // NOLINT: exact conversion

    /// The encoding, and a value from its encoding: for tests and for values
    /// no binary32 or binary64 constant can give.
    friend ExtendedBits to_bits(Real a) { return a.value_.bits(); }
    /// The value with that encoding (see to_bits).
    friend Real real_from_bits(ExtendedBits bits) { return Real(RealFormat(bits)); }

    // A finite check after each operation: an infinite or not-a-number
    // result is an overflow. The checks are inlined into every caller, so
    // that an error stop's location is that of the failing operation.

    /// The sum, rounded once; an infinite or not-a-number result stops with error 6.
    [[gnu::always_inline]] friend Real operator+(Real a, Real b) { return checked(a.value_ + b.value_); }
    /// The difference, rounded once; an infinite or not-a-number result stops with error 6.
    [[gnu::always_inline]] friend Real operator-(Real a, Real b) { return checked(a.value_ - b.value_); }
    /// The product, rounded once; an infinite or not-a-number result stops with error 6.
    [[gnu::always_inline]] friend Real operator*(Real a, Real b) { return checked(a.value_ * b.value_); }
    /// The quotient, rounded once. A non-zero value divided by zero stops
    /// with error 11, zero by zero with error 6, as does an infinite result.
    [[gnu::always_inline]] friend Real operator/(Real a, Real b) {
        if (b.value_.is_zero()) error_stop(a.value_.is_zero() ? overflow_error : division_by_zero);
        return checked(a.value_ / b.value_);
    }
    /// The negation, exact.
    [[gnu::always_inline]] friend Real operator-(Real a) { return Real(-a.value_); }

    /// Comparisons of the values (-0 equals +0).
    [[gnu::always_inline]] friend bool operator<(Real a, Real b) { return a.value_ < b.value_; }
    /// See operator<.
    [[gnu::always_inline]] friend bool operator<=(Real a, Real b) { return a.value_ <= b.value_; }
    /// See operator<.
    [[gnu::always_inline]] friend bool operator>(Real a, Real b) { return a.value_ > b.value_; }
    /// See operator<.
    [[gnu::always_inline]] friend bool operator>=(Real a, Real b) { return a.value_ >= b.value_; }
    /// See operator<.
    [[gnu::always_inline]] friend bool operator==(Real a, Real b) { return a.value_ == b.value_; }

    /// The magnitude, exact.
    [[gnu::always_inline]] friend Real abs_real(Real a) { return Real(a.value_.abs()); }
    /// The largest whole number not above the value, exact.
    [[gnu::always_inline]] friend Real floor_real(Real a) { return Real(a.value_.floor()); }
    /// The whole number toward zero, exact.
    [[gnu::always_inline]] friend Real trunc_real(Real a) { return Real(a.value_.trunc()); }
    /// The sine of an angle in radians, correctly rounded, the same on every
    /// host; an infinite angle stops with error 6.
    [[gnu::always_inline]] friend Real sine(Real a) { return checked(a.value_.sine()); }
    /// The cosine, as sine gives the sine.
    [[gnu::always_inline]] friend Real cosine(Real a) { return checked(a.value_.cosine()); }

    /// Nearest whole number, ties to even, then the 16-bit range check. A
    /// value beyond the 64-bit range gives -2^63, which fails the check like
    /// every other large value.
    [[gnu::always_inline]] friend std::int16_t round_int(Real a) {
        const std::int64_t whole = a.value_.round_to_int64();
        if (whole < -32768 || whole > 32767) error_stop(overflow_error);
        return static_cast<std::int16_t>(whole);
    }

    /// Stores into a binary32 or binary64 variable: round to nearest, ties to
    /// even; a finite value too large for the format is an overflow.
    [[gnu::always_inline]] friend float to_single(Real a) {
        const float stored = a.value_.to_float();
        if (std::isinf(stored)) error_stop(overflow_error);
        return stored;
    }
    /// See to_single.
    [[gnu::always_inline]] friend double to_double(Real a) {
        const double stored = a.value_.to_double();
        if (std::isinf(stored)) error_stop(overflow_error);
        return stored;
    }

private:
    friend class RealDivisor;
    friend Real operator/(Real a, const RealDivisor& b);
    constexpr explicit Real(RealFormat value) : value_(value) {}
    [[gnu::always_inline]] static Real checked(RealFormat result) {
        if (!result.is_finite()) error_stop(overflow_error);
        return Real(result);
    }

    RealFormat value_;
};

/// A divisor for many quotients in a row: a / RealDivisor(b) is a / b, the
/// same bits and the same checks, with what the format can work out once for
/// that divisor worked out once.
class RealDivisor {
public:
    /// The divisor of that value (zero included: the quotient's checks stop then).
    explicit RealDivisor(Real value) : divisor_(value.value_) {}

private:
    friend Real operator/(Real a, const RealDivisor& b);
    RealFormat::Divisor divisor_;
};

/// a / b for the divisor's value: the same bits and stops as Real's division.
[[gnu::always_inline]] inline Real operator/(Real a, const RealDivisor& b) {
    if (b.divisor_.value().is_zero()) error_stop(a.value_.is_zero() ? overflow_error : division_by_zero);
    return Real::checked(a.value_ / b.divisor_);
}

// The functions above, visible to qualified calls as well.
/// \cond
ExtendedBits to_bits(Real a);
Real real_from_bits(ExtendedBits bits);
Real abs_real(Real a);
Real floor_real(Real a);
Real trunc_real(Real a);
Real sine(Real a);
Real cosine(Real a);
std::int16_t round_int(Real a);
float to_single(Real a);
double to_double(Real a);
/// \endcond

/// 16-bit integer arithmetic: the true result reduced modulo 65536, read as signed.
inline std::int16_t wrap16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}
/// a + b, wrapped to 16 bits.
inline std::int16_t int_add(std::int16_t a, std::int16_t b) { return wrap16(a + b); }
/// a - b, wrapped to 16 bits.
inline std::int16_t int_sub(std::int16_t a, std::int16_t b) { return wrap16(a - b); }
/// a * b, wrapped to 16 bits.
inline std::int16_t int_mul(std::int16_t a, std::int16_t b) { return wrap16(a * b); }
/// -a, wrapped to 16 bits (-(-32768) is -32768).
inline std::int16_t int_neg(std::int16_t a) { return wrap16(-a); }

/// `\`: division truncating toward zero. -32768 \ -1 wraps to -32768.
inline std::int16_t int_div(std::int16_t a, std::int16_t b) {
    if (b == 0) integer_divide_stop();
    return wrap16(a / b);
}

/// MOD: the remainder of int_div, with the sign of the dividend.
inline std::int16_t int_mod(std::int16_t a, std::int16_t b) {
    if (b == 0) integer_divide_stop();
    return wrap16(a % b);
}

}  // namespace screen
