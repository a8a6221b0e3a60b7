// Sine and cosine of the software format against MPFR: the largest error in
// units in the last place over random arguments up to 100 in magnitude, near
// multiples of pi/2 (where the reduction cancels most bits), and across the
// whole exponent range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "screen/numeric/soft_extended.h"
#include "screen/testing/sine_error.h"

namespace screen {
namespace {

using testing::function_error_ulp;

// Correct rounding is at most half a unit off; the fixed-point evaluation
// carries over 100 bits, so anything beyond a hair more is a fault.
constexpr double allowed_error_ulp = 0.5001;

SoftExtended random_up_to_100(std::mt19937_64& random) {
    for (;;) {
        const auto exponent = static_cast<std::int32_t>(16383 - 70 + random() % 77);
        const SoftExtended x = SoftExtended::make((random() & 1) != 0, exponent, random() | (std::uint64_t{1} << 63));
        if (x.abs() <= SoftExtended::from(100)) return x;
    }
}

// The extended values nearest k pi/2 and a few units either side.
std::vector<SoftExtended> near_quarter_turns() {
    std::vector<SoftExtended> values;
    mpfr_t exact, rounded;
    mpfr_init2(exact, 256);
    mpfr_init2(rounded, 64);
    for (int k = 1; k <= 64; ++k) {
        mpfr_const_pi(exact, MPFR_RNDN);
        mpfr_mul_si(exact, exact, k, MPFR_RNDN);
        mpfr_div_2ui(exact, exact, 1, MPFR_RNDN);
        mpfr_set(rounded, exact, MPFR_RNDN);
        const mpfr_exp_t exponent = mpfr_get_exp(rounded);
        mpfr_mul_2si(rounded, rounded, 64 - exponent, MPFR_RNDN);
        const std::uint64_t significand = mpfr_get_uj(rounded, MPFR_RNDN);
        for (int offset = -3; offset <= 3; ++offset) {
            values.push_back(SoftExtended::make(false, static_cast<std::int32_t>(16383 + exponent - 1), significand + offset));
            values.push_back(-values.back());
        }
    }
    mpfr_clears(exact, rounded, static_cast<mpfr_ptr>(nullptr));
    return values;
}

struct Largest {
    double sine = 0, cosine = 0;
    void add(SoftExtended x) {
        sine = std::max(sine, function_error_ulp(x.bits(), x.sine().bits(), false));
        cosine = std::max(cosine, function_error_ulp(x.bits(), x.cosine().bits(), true));
    }
};

TEST(SoftSine, RandomArgumentsUpTo100AreCorrectlyRounded) {
    std::mt19937_64 random(11);
    Largest largest;
    constexpr int arguments = 200'000;
    for (int i = 0; i < arguments; ++i) largest.add(random_up_to_100(random));
    std::printf("random arguments in [-100, 100]: largest error sine %.6f ulp, cosine %.6f ulp over %d\n", largest.sine,
                largest.cosine, arguments);
    EXPECT_LE(largest.sine, allowed_error_ulp);
    EXPECT_LE(largest.cosine, allowed_error_ulp);
}

TEST(SoftSine, ArgumentsNearMultiplesOfAQuarterTurn) {
    Largest largest;
    const std::vector<SoftExtended> values = near_quarter_turns();
    for (SoftExtended x : values) largest.add(x);
    std::printf("near k pi/2: largest error sine %.6f ulp, cosine %.6f ulp over %zu\n", largest.sine, largest.cosine,
                values.size());
    EXPECT_GT(values.size(), 0U);
    EXPECT_LE(largest.sine, allowed_error_ulp);
    EXPECT_LE(largest.cosine, allowed_error_ulp);
}

TEST(SoftSine, TinyHugeAndSubnormalArguments) {
    std::mt19937_64 random(12);
    Largest largest;
    for (int i = 0; i < 20'000; ++i) {
        const auto exponent = static_cast<std::int32_t>(random() % 32767);
        const std::uint64_t significand = random();
        largest.add(exponent == 0 ? SoftExtended::make(false, 0, significand >> 1)
                                  : SoftExtended::make((random() & 1) != 0, exponent, significand | (std::uint64_t{1} << 63)));
    }
    largest.add(SoftExtended::make(false, 0, 1));
    largest.add(SoftExtended::make(true, 32766, ~std::uint64_t{0}));
    std::printf("whole exponent range: largest error sine %.6f ulp, cosine %.6f ulp\n", largest.sine, largest.cosine);
    EXPECT_LE(largest.sine, allowed_error_ulp);
    EXPECT_LE(largest.cosine, allowed_error_ulp);
}

TEST(SoftSine, ExactCasesAndNotANumber) {
    EXPECT_EQ(SoftExtended::zero(true).sine().bits(), SoftExtended::zero(true).bits());
    EXPECT_EQ(SoftExtended::zero(true).cosine().bits(), SoftExtended::from(1).bits());
    EXPECT_FALSE(SoftExtended::infinity(false).sine().is_finite());
    EXPECT_FALSE(SoftExtended::indefinite().cosine().is_finite());
}

}  // namespace
}  // namespace screen
