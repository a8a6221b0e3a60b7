// The x87 extended format as the compiler's long double, on x86 and x86-64
// with GCC or Clang: the same operations as SoftExtended, each one
// instruction of the x87 unit (sine and cosine excepted).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "vga_demos/detail/extended_bits.h"
#include "vga_demos/detail/soft_extended.h"

namespace screen {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the x87 format needs the compiler's 80-bit long double");

class X87Extended {
public:
    constexpr X87Extended() = default;
    constexpr explicit X87Extended(long double value) : value_(value) {}
    explicit X87Extended(ExtendedBits bits) {
        std::memcpy(&value_, &bits.significand, sizeof bits.significand);
        std::memcpy(reinterpret_cast<unsigned char*>(&value_) + sizeof bits.significand, &bits.sign_exponent,
                    sizeof bits.sign_exponent);
    }

    ExtendedBits bits() const {
        ExtendedBits bits;
        std::memcpy(&bits.significand, &value_, sizeof bits.significand);
        std::memcpy(&bits.sign_exponent, reinterpret_cast<const unsigned char*>(&value_) + sizeof bits.significand,
                    sizeof bits.sign_exponent);
        return bits;
    }

    template <typename T>
        requires std::is_arithmetic_v<T>
    static constexpr X87Extended from(T value) {
        return X87Extended(static_cast<long double>(value));
    }

    constexpr long double value() const { return value_; }
    bool is_zero() const { return value_ == 0.0L; }
    bool is_finite() const { return std::isfinite(value_); }

    X87Extended operator-() const { return X87Extended(-value_); }
    X87Extended abs() const { return X87Extended(std::fabs(value_)); }
    X87Extended floor() const { return X87Extended(std::floor(value_)); }
    X87Extended trunc() const { return X87Extended(std::trunc(value_)); }

    // fistp rounds in the FPU's current mode, which is to nearest at all
    // times, in one instruction; the library's rounding functions save and
    // restore the FPU state or switch its control word, which costs many
    // times more. A value beyond the 64-bit range (or not a number) stores
    // the integer indefinite, -2^63.
    std::int64_t round_to_int64() const {
        long long whole;
        __asm__("fistpll %0" : "=m"(whole) : "t"(value_) : "st");
        return whole;
    }
    float to_float() const { return static_cast<float>(value_); }
    double to_double() const { return static_cast<double>(value_); }

    // The x87 unit's own sine is inaccurate for large arguments and the C
    // library's is not correctly rounded (it differs in the last bit for a
    // few in a hundred arguments); the software format's is, and is faster,
    // so every host gets the same sines.
    X87Extended sine() const { return X87Extended(SoftExtended(bits()).sine().bits()); }
    X87Extended cosine() const { return X87Extended(SoftExtended(bits()).cosine().bits()); }

    friend X87Extended operator+(X87Extended a, X87Extended b) { return X87Extended(a.value_ + b.value_); }
    friend X87Extended operator-(X87Extended a, X87Extended b) { return X87Extended(a.value_ - b.value_); }
    friend X87Extended operator*(X87Extended a, X87Extended b) { return X87Extended(a.value_ * b.value_); }
    friend X87Extended operator/(X87Extended a, X87Extended b) { return X87Extended(a.value_ / b.value_); }
    // The unit divides at one cost whatever the divisor: nothing to prepare.
    class Divisor;
    friend bool operator==(X87Extended a, X87Extended b) { return a.value_ == b.value_; }
    friend bool operator<(X87Extended a, X87Extended b) { return a.value_ < b.value_; }
    friend bool operator<=(X87Extended a, X87Extended b) { return a.value_ <= b.value_; }
    friend bool operator>(X87Extended a, X87Extended b) { return a.value_ > b.value_; }
    friend bool operator>=(X87Extended a, X87Extended b) { return a.value_ >= b.value_; }

private:
    long double value_ = 0.0L;
};

class X87Extended::Divisor {
public:
    constexpr explicit Divisor(X87Extended value) : value_(value) {}
    constexpr X87Extended value() const { return value_; }
    friend X87Extended operator/(X87Extended a, const Divisor& b) { return a / b.value_; }

private:
    X87Extended value_;
};

}  // namespace screen
