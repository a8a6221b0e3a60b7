// The error of an extended-precision sine or cosine in units in the last
// place of the exact value's 64-bit significand, and its correctly rounded
// value, with MPFR as the reference.
#pragma once

#include <cstdint>
// Before mpfr.h: its functions on intmax_t and uintmax_t.
#include <stdint.h>
#define MPFR_USE_INTMAX_T 1
#include <mpfr.h>

#include "vga_demos/detail/extended_bits.h"

namespace screen::testing {

inline void set_from_bits(mpfr_t target, ExtendedBits bits) {
    const int biased = bits.sign_exponent & 0x7FFF;
    mpfr_set_uj(target, bits.significand, MPFR_RNDN);
    mpfr_mul_2si(target, target, (biased == 0 ? 1 : biased) - 16383 - 63, MPFR_RNDN);
    if ((bits.sign_exponent & 0x8000) != 0) mpfr_neg(target, target, MPFR_RNDN);
}

// |result - f(argument)| / ulp, where ulp is that of a 64-bit significand
// at the exact value's binade.
inline double function_error_ulp(ExtendedBits argument, ExtendedBits result, bool cosine) {
    mpfr_t x, exact, difference;
    mpfr_inits2(320, x, exact, difference, static_cast<mpfr_ptr>(nullptr));
    set_from_bits(x, argument);
    if (cosine) {
        mpfr_cos(exact, x, MPFR_RNDN);
    } else {
        mpfr_sin(exact, x, MPFR_RNDN);
    }
    set_from_bits(difference, result);
    mpfr_sub(difference, difference, exact, MPFR_RNDN);
    mpfr_abs(difference, difference, MPFR_RNDN);
    double error = 0;
    if (!mpfr_zero_p(exact)) {
        mpfr_mul_2si(difference, difference, 63 - (mpfr_get_exp(exact) - 1), MPFR_RNDN);
        error = mpfr_get_d(difference, MPFR_RNDN);
    }
    mpfr_clears(x, exact, difference, static_cast<mpfr_ptr>(nullptr));
    return error;
}

// sin or cos of a finite argument rounded to nearest by MPFR itself.
inline ExtendedBits correctly_rounded(ExtendedBits argument, bool cosine) {
    mpfr_t x, result;
    mpfr_init2(x, 64);
    mpfr_init2(result, 64);
    set_from_bits(x, argument);
    if (cosine) {
        mpfr_cos(result, x, MPFR_RNDN);
    } else {
        mpfr_sin(result, x, MPFR_RNDN);
    }
    ExtendedBits bits{};
    if (!mpfr_zero_p(result)) {
        const mpfr_exp_t exponent = mpfr_get_exp(result);
        const bool negative = mpfr_sgn(result) < 0;
        mpfr_abs(result, result, MPFR_RNDN);
        mpfr_mul_2si(result, result, 64 - exponent, MPFR_RNDN);
        bits.significand = mpfr_get_uj(result, MPFR_RNDN);
        // Below the normal range only the sines of subnormal arguments,
        // which are the arguments themselves: exact in the subnormal
        // encoding.
        const auto biased = static_cast<std::int32_t>(16383 + exponent - 1);
        if (biased < 1) bits.significand >>= 1 - biased;
        bits.sign_exponent = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (biased < 1 ? 0 : biased));
    }
    mpfr_clears(x, result, static_cast<mpfr_ptr>(nullptr));
    return bits;
}

}  // namespace screen::testing
