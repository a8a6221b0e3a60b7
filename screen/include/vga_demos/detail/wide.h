// The 128-bit unsigned integer the software extended format computes in: the
// compiler's own on 64-bit hosts, which multiply 64 by 64 bits into 128 in
// one or two instructions, and a pair of 64-bit halves with the same
// operators everywhere else (32-bit hosts, WebAssembly, compilers without
// __int128), whose products are built from 32-bit limbs inline.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace screen::soft_extended_detail {

// The full product of two 64-bit numbers from four 32 by 32-bit products.
struct Product64 {
    std::uint64_t high;
    std::uint64_t low;
};
constexpr Product64 multiply_by_limbs(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t mask = 0xFFFFFFFF;
    const std::uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
    // A factor whose low 32 bits are zero, the significand of every value
    // of up to 32 significant bits (the programs' integers among them),
    // needs two products.
    if (b0 == 0) {
        const std::uint64_t p01 = a0 * b1;
        return {a1 * b1 + (p01 >> 32), p01 << 32};
    }
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & mask) + (p10 & mask);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & mask)};
}

// Unsigned 128-bit arithmetic modulo 2^128 on two 64-bit halves. Shifts take
// counts from 0 to 127, as those of the built-in type do.
class PortableWide {
public:
    constexpr PortableWide() = default;
    template <typename T>
        requires std::is_integral_v<T>
    constexpr PortableWide(T value)  // NOLINT: widens like the built-in type
        : high_(sign_fill(value)), low_(static_cast<std::uint64_t>(value)) {}
    constexpr PortableWide(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

    static constexpr PortableWide product(std::uint64_t a, std::uint64_t b) {
        const Product64 p = multiply_by_limbs(a, b);
        return {p.high, p.low};
    }

    template <typename T>
        requires std::is_integral_v<T>
    explicit constexpr operator T() const {
        if constexpr (std::is_same_v<T, bool>) {
            return (high_ | low_) != 0;
        } else {
            return static_cast<T>(low_);
        }
    }

    constexpr std::uint64_t high() const { return high_; }
    constexpr std::uint64_t low() const { return low_; }

    friend constexpr PortableWide operator+(PortableWide a, PortableWide b) {
        const std::uint64_t low = a.low_ + b.low_;
        return {a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low};
    }
    friend constexpr PortableWide operator-(PortableWide a, PortableWide b) {
        return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_};
    }
    friend constexpr PortableWide operator*(PortableWide a, PortableWide b) {
        PortableWide result = product(a.low_, b.low_);
        result.high_ += a.low_ * b.high_ + a.high_ * b.low_;
        return result;
    }
    friend constexpr PortableWide operator/(PortableWide a, PortableWide b) {
        PortableWide remainder;
        return divide(a, b, remainder);
    }
    friend constexpr PortableWide operator%(PortableWide a, PortableWide b) {
        PortableWide remainder;
        divide(a, b, remainder);
        return remainder;
    }
    friend constexpr PortableWide operator&(PortableWide a, PortableWide b) { return {a.high_ & b.high_, a.low_ & b.low_}; }
    friend constexpr PortableWide operator|(PortableWide a, PortableWide b) { return {a.high_ | b.high_, a.low_ | b.low_}; }
    friend constexpr PortableWide operator^(PortableWide a, PortableWide b) { return {a.high_ ^ b.high_, a.low_ ^ b.low_}; }
    friend constexpr PortableWide operator~(PortableWide a) { return {~a.high_, ~a.low_}; }
    friend constexpr PortableWide operator<<(PortableWide a, int shift) {
        if (shift == 0) return a;
        if (shift >= 64) return {a.low_ << (shift - 64), 0};
        return {(a.high_ << shift) | (a.low_ >> (64 - shift)), a.low_ << shift};
    }
    friend constexpr PortableWide operator>>(PortableWide a, int shift) {
        if (shift == 0) return a;
        if (shift >= 64) return {0, a.high_ >> (shift - 64)};
        return {a.high_ >> shift, (a.low_ >> shift) | (a.high_ << (64 - shift))};
    }

    friend constexpr bool operator==(PortableWide a, PortableWide b) { return a.high_ == b.high_ && a.low_ == b.low_; }
    friend constexpr bool operator<(PortableWide a, PortableWide b) {
        return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
    }
    friend constexpr bool operator>(PortableWide a, PortableWide b) { return b < a; }
    friend constexpr bool operator<=(PortableWide a, PortableWide b) { return !(b < a); }
    friend constexpr bool operator>=(PortableWide a, PortableWide b) { return !(a < b); }

    constexpr PortableWide& operator+=(PortableWide b) { return *this = *this + b; }
    constexpr PortableWide& operator-=(PortableWide b) { return *this = *this - b; }
    constexpr PortableWide& operator*=(PortableWide b) { return *this = *this * b; }
    constexpr PortableWide& operator/=(PortableWide b) { return *this = *this / b; }
    constexpr PortableWide& operator%=(PortableWide b) { return *this = *this % b; }
    constexpr PortableWide& operator&=(PortableWide b) { return *this = *this & b; }
    constexpr PortableWide& operator|=(PortableWide b) { return *this = *this | b; }
    constexpr PortableWide& operator<<=(int shift) { return *this = *this << shift; }
    constexpr PortableWide& operator>>=(int shift) { return *this = *this >> shift; }

private:
    template <typename T>
    static constexpr std::uint64_t sign_fill(T value) {
        if constexpr (std::is_signed_v<T>) {
            return value < 0 ? ~std::uint64_t{0} : 0;
        } else {
            return 0;
        }
    }

    // Bit by bit: the format divides by its own algorithm, so this serves
    // only constants computed when compiling.
    static constexpr PortableWide divide(PortableWide a, PortableWide b, PortableWide& remainder) {
        PortableWide quotient;
        remainder = 0;
        const int top = a.high_ != 0 ? 127 - std::countl_zero(a.high_) : 63 - std::countl_zero(a.low_ | 1);
        for (int bit = top; bit >= 0; --bit) {
            remainder = (remainder << 1) | ((a >> bit) & 1);
            if (remainder >= b) {
                remainder -= b;
                quotient |= PortableWide(1) << bit;
            }
        }
        return quotient;
    }

    std::uint64_t high_ = 0;
    std::uint64_t low_ = 0;
};

// 64-bit hosts whose compiler has __int128 multiply into 128 bits in
// hardware; 32-bit ones (WebAssembly among them) would call a library
// routine for every product.
#if defined(__SIZEOF_INT128__) && UINTPTR_MAX > 0xFFFFFFFFu
using Wide = unsigned __int128;
constexpr Wide multiply_wide(std::uint64_t a, std::uint64_t b) { return static_cast<Wide>(a) * b; }
constexpr std::uint64_t high_half(Wide value) { return static_cast<std::uint64_t>(value >> 64); }
#else
using Wide = PortableWide;
constexpr Wide multiply_wide(std::uint64_t a, std::uint64_t b) { return PortableWide::product(a, b); }
constexpr std::uint64_t high_half(Wide value) { return value.high(); }
#endif

}  // namespace screen::soft_extended_detail
