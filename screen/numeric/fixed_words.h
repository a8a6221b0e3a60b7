// Unsigned integers of N 64-bit words, least significant first: the
// fixed-point arithmetic of the sine's argument reduction and of its precise
// evaluation. Every operation truncates; each says by how much.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "vga_demos/detail/soft_extended.h"

namespace screen::fixed_words {

using soft_extended_detail::Wide;

template <int N>
using Words = std::array<std::uint64_t, N>;

// The full product from four products of 32-bit halves, for hosts that
// multiply 64 by 64 bits to 64 only.
constexpr Wide product_by_halves(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a_low = a & 0xFFFFFFFF, a_high = a >> 32, b_low = b & 0xFFFFFFFF, b_high = b >> 32;
    const std::uint64_t low_low = a_low * b_low, low_high = a_low * b_high, high_low = a_high * b_low;
    const std::uint64_t middle = (low_low >> 32) + (low_high & 0xFFFFFFFF) + (high_low & 0xFFFFFFFF);
    const std::uint64_t high = a_high * b_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32);
    return (static_cast<Wide>(high) << 64) | ((middle << 32) | (low_low & 0xFFFFFFFF));
}

// WebAssembly has no 64 by 64 to 128-bit multiply: its compilers call a
// library function for a whole 128 by 128-bit product instead, which costs
// the sine about two thirds more time than the halves do.
constexpr Wide product(std::uint64_t a, std::uint64_t b) {
#if defined(__wasm__)
    return product_by_halves(a, b);
#else
    return static_cast<Wide>(a) * b;
#endif
}

constexpr std::uint64_t high_word(Wide value) { return static_cast<std::uint64_t>(value >> 64); }
constexpr std::uint64_t low_word(Wide value) { return static_cast<std::uint64_t>(value); }

template <int N>
constexpr int leading_zeros(const Words<N>& value) {
    for (int i = N - 1; i >= 0; --i) {
        if (value[i] != 0) return (N - 1 - i) * 64 + std::countl_zero(value[i]);
    }
    return 64 * N;
}

template <int N>
constexpr bool is_zero(const Words<N>& value) {
    return leading_zeros<N>(value) == 64 * N;
}

// value * 2^shift, bits above the top word lost; 0 <= shift < 64N.
template <int N>
constexpr Words<N> shift_left(const Words<N>& value, int shift) {
    Words<N> result{};
    const int words = shift / 64, bits = shift % 64;
    for (int i = N - 1; i >= words; --i) {
        std::uint64_t word = value[i - words] << bits;
        if (bits != 0 && i - words - 1 >= 0) word |= value[i - words - 1] >> (64 - bits);
        result[i] = word;
    }
    return result;
}

// floor(value / 2^shift); 0 <= shift.
template <int N>
constexpr Words<N> shift_right(const Words<N>& value, int shift) {
    Words<N> result{};
    if (shift >= 64 * N) return result;
    const int words = shift / 64, bits = shift % 64;
    for (int i = 0; i + words < N; ++i) {
        std::uint64_t word = value[i + words] >> bits;
        if (bits != 0 && i + words + 1 < N) word |= value[i + words + 1] << (64 - bits);
        result[i] = word;
    }
    return result;
}

// The top N words of an M-word value.
template <int N, int M>
constexpr Words<N> top_words(const Words<M>& value) {
    Words<N> result{};
    for (int i = 0; i < N; ++i) result[i] = value[M - N + i];
    return result;
}

template <int N>
constexpr Words<N> add(const Words<N>& a, const Words<N>& b) {
    Words<N> result{};
    std::uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
        const std::uint64_t sum = a[i] + carry;
        const std::uint64_t carry_in = sum < carry ? 1 : 0;
        result[i] = sum + b[i];
        carry = carry_in + (result[i] < sum ? 1 : 0);
    }
    return result;
}

// a - b modulo 2^64N.
template <int N>
constexpr Words<N> subtract(const Words<N>& a, const Words<N>& b) {
    Words<N> result{};
    std::uint64_t borrow = 0;
    for (int i = 0; i < N; ++i) {
        const std::uint64_t difference = a[i] - b[i];
        const std::uint64_t borrow_out = (a[i] < b[i] ? 1 : 0) + (difference < borrow ? 1 : 0);
        result[i] = difference - borrow;
        borrow = borrow_out;
    }
    return result;
}

// floor(a * b / 2^64N), from every partial product: exact but for that
// floor.
template <int N>
constexpr Words<N> multiply_high(const Words<N>& a, const Words<N>& b) {
    std::array<std::uint64_t, 2 * N> full{};
    for (int i = 0; i < N; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < N; ++j) {
            const Wide sum = product(a[i], b[j]) + full[i + j] + carry;
            full[i + j] = low_word(sum);
            carry = high_word(sum);
        }
        full[i + N] = carry;
    }
    return top_words<N, 2 * N>(full);
}

// floor(value / divisor) for a divisor below 2^32, in 32-bit halves so that
// no wider division is needed.
template <int N>
constexpr Words<N> divide(const Words<N>& value, std::uint32_t divisor) {
    Words<N> result{};
    std::uint64_t remainder = 0;
    for (int i = N - 1; i >= 0; --i) {
        const std::uint64_t high = (remainder << 32) | (value[i] >> 32);
        const std::uint64_t high_quotient = high / divisor;
        remainder = high % divisor;
        const std::uint64_t low = (remainder << 32) | (value[i] & 0xFFFFFFFF);
        const std::uint64_t low_quotient = low / divisor;
        remainder = low % divisor;
        result[i] = (high_quotient << 32) | low_quotient;
    }
    return result;
}

constexpr Wide to_wide(const Words<2>& value) { return (static_cast<Wide>(value[1]) << 64) | value[0]; }
constexpr Words<2> from_wide(Wide value) { return {low_word(value), high_word(value)}; }

}  // namespace screen::fixed_words
