// Real and 16-bit integer arithmetic as the programs expect it: every real
// operation is one x87 extended-precision step, checked for overflow, invalid
// results and division by zero; integers are 16-bit and wrap.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "screen/program_end.h"

namespace screen {

static_assert(std::numeric_limits<long double>::digits == 64,
              "real arithmetic needs the x87 extended format (64-bit significand)");

// One extended-precision intermediate value. Integers, binary32 and binary64
// values convert to it exactly; it is reduced only through round_int,
// to_single and to_double.
class Real {
public:
    constexpr Real() = default;
    template <typename T>
        requires std::is_arithmetic_v<T>
    constexpr Real(T value) : value_(static_cast<long double>(value)) {}  // NOLINT: exact conversion

    constexpr long double value() const { return value_; }

private:
    long double value_ = 0.0L;
};

namespace detail {
// A finite check after each operation: an infinite or not-a-number result
// is an overflow.
inline Real checked(long double result) {
    if (!std::isfinite(result)) error_stop(overflow_error);
    return Real(result);
}
}  // namespace detail

inline Real operator+(Real a, Real b) { return detail::checked(a.value() + b.value()); }
inline Real operator-(Real a, Real b) { return detail::checked(a.value() - b.value()); }
inline Real operator*(Real a, Real b) { return detail::checked(a.value() * b.value()); }
inline Real operator/(Real a, Real b) {
    if (b.value() == 0.0L) error_stop(a.value() == 0.0L ? overflow_error : division_by_zero);
    return detail::checked(a.value() / b.value());
}
inline Real operator-(Real a) { return Real(-a.value()); }

inline bool operator<(Real a, Real b) { return a.value() < b.value(); }
inline bool operator<=(Real a, Real b) { return a.value() <= b.value(); }
inline bool operator>(Real a, Real b) { return a.value() > b.value(); }
inline bool operator>=(Real a, Real b) { return a.value() >= b.value(); }
inline bool operator==(Real a, Real b) { return a.value() == b.value(); }

inline Real abs_real(Real a) { return Real(std::fabs(a.value())); }
inline Real floor_real(Real a) { return Real(std::floor(a.value())); }
inline Real trunc_real(Real a) { return Real(std::trunc(a.value())); }
inline Real sine(Real a) { return detail::checked(std::sin(a.value())); }
inline Real cosine(Real a) { return detail::checked(std::cos(a.value())); }

// Nearest whole number, ties to even, then the 16-bit range check. fistp
// rounds in the FPU's current mode, which is to nearest at all times, in one
// instruction; the library's rounding functions save and restore the FPU
// state or switch its control word, which costs many times more. A value
// beyond the 64-bit range (or not a number) stores the integer indefinite,
// -2^63, which fails the range check like every other large value.
inline std::int16_t round_int(Real a) {
    long long whole;
    __asm__("fistpll %0" : "=m"(whole) : "t"(a.value()) : "st");
    if (whole < -32768 || whole > 32767) error_stop(overflow_error);
    return static_cast<std::int16_t>(whole);
}

// Stores into a binary32 or binary64 variable: round to nearest, ties to even;
// a finite value too large for the format is an overflow.
inline float to_single(Real a) {
    const float stored = static_cast<float>(a.value());
    if (std::isinf(stored)) error_stop(overflow_error);
    return stored;
}
inline double to_double(Real a) {
    const double stored = static_cast<double>(a.value());
    if (std::isinf(stored)) error_stop(overflow_error);
    return stored;
}

// 16-bit integer arithmetic: the true result reduced modulo 65536, read as signed.
inline std::int16_t wrap16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}
inline std::int16_t int_add(std::int16_t a, std::int16_t b) { return wrap16(a + b); }
inline std::int16_t int_sub(std::int16_t a, std::int16_t b) { return wrap16(a - b); }
inline std::int16_t int_mul(std::int16_t a, std::int16_t b) { return wrap16(a * b); }
inline std::int16_t int_neg(std::int16_t a) { return wrap16(-a); }

// `\`: division truncating toward zero. -32768 \ -1 wraps to -32768.
inline std::int16_t int_div(std::int16_t a, std::int16_t b) {
    if (b == 0) integer_divide_stop();
    return wrap16(a / b);
}

// MOD: the remainder of int_div, with the sign of the dividend.
inline std::int16_t int_mod(std::int16_t a, std::int16_t b) {
    if (b == 0) integer_divide_stop();
    return wrap16(a % b);
}

}  // namespace screen
