// Sine and cosine of the software format against MPFR's correctly rounded
// values: random arguments up to 100 in magnitude, near multiples of pi/2
// (where the reduction cancels most bits), across the whole exponent range,
// and arguments built to lie next to a rounding tie; the error bound of
// every evaluation against the exact value; and the reduction's constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "screen/numeric/quarter_turns.h"
#include "screen/numeric/sine_estimate.h"
#include "vga_demos/detail/soft_extended.h"
#include "screen/testing/sine_error.h"

namespace screen {
namespace {

using testing::correctly_rounded;
using testing::function_error_ulp;
using testing::set_from_bits;

SoftExtended random_up_to_100(std::mt19937_64& random) {
    for (;;) {
        const auto exponent = static_cast<std::int32_t>(16383 - 70 + random() % 77);
        const SoftExtended x = SoftExtended::make((random() & 1) != 0, exponent, random() | (std::uint64_t{1} << 63));
        if (x.abs() <= SoftExtended::from(100)) return x;
    }
}

// The extended value nearest an MPFR value, and its neighbours `spread`
// units either side (within its binade).
void add_nearest(std::vector<SoftExtended>& values, mpfr_t exact, int spread) {
    mpfr_t rounded;
    mpfr_init2(rounded, 64);
    mpfr_set(rounded, exact, MPFR_RNDN);
    const mpfr_exp_t exponent = mpfr_get_exp(rounded);
    mpfr_mul_2si(rounded, rounded, 64 - exponent, MPFR_RNDN);
    const std::uint64_t significand = mpfr_get_uj(rounded, MPFR_RNDN);
    for (int offset = -spread; offset <= spread; ++offset) {
        const std::uint64_t neighbour = significand + static_cast<std::uint64_t>(offset);
        if ((neighbour >> 63) == 0) continue;
        values.push_back(SoftExtended::make(false, static_cast<std::int32_t>(16383 + exponent - 1), neighbour));
        values.push_back(-values.back());
    }
    mpfr_clear(rounded);
}

// The extended values nearest k pi/2 and a few units either side.
std::vector<SoftExtended> near_quarter_turns() {
    std::vector<SoftExtended> values;
    mpfr_t exact;
    mpfr_init2(exact, 256);
    for (int k = 1; k <= 64; ++k) {
        mpfr_const_pi(exact, MPFR_RNDN);
        mpfr_mul_si(exact, exact, k, MPFR_RNDN);
        mpfr_div_2ui(exact, exact, 1, MPFR_RNDN);
        add_nearest(values, exact, 3);
    }
    mpfr_clear(exact);
    return values;
}

// Solves 1 - cos x = c (cosine) or x - sin x = c (sine) by Newton's method
// from the first term of the series.
void solve_series_offset(mpfr_t x, mpfr_t c, bool cosine) {
    mpfr_t value, slope;
    mpfr_inits2(mpfr_get_prec(x), value, slope, static_cast<mpfr_ptr>(nullptr));
    mpfr_mul_ui(x, c, cosine ? 2 : 6, MPFR_RNDN);
    if (cosine) {
        mpfr_sqrt(x, x, MPFR_RNDN);
    } else {
        mpfr_cbrt(x, x, MPFR_RNDN);
    }
    for (int step = 0; step < 12; ++step) {
        if (cosine) {
            mpfr_cos(value, x, MPFR_RNDN);
            mpfr_ui_sub(value, 1, value, MPFR_RNDN);
            mpfr_sin(slope, x, MPFR_RNDN);
        } else {
            mpfr_sin(value, x, MPFR_RNDN);
            mpfr_sub(value, x, value, MPFR_RNDN);
            mpfr_cos(slope, x, MPFR_RNDN);
            mpfr_ui_sub(slope, 1, slope, MPFR_RNDN);
        }
        mpfr_sub(value, value, c, MPFR_RNDN);
        mpfr_div(value, value, slope, MPFR_RNDN);
        mpfr_sub(x, x, value, MPFR_RNDN);
    }
    mpfr_clears(value, slope, static_cast<mpfr_ptr>(nullptr));
}

// Arguments whose sine or cosine lies next to a tie between two extended
// values, where the series changes slowly, solved for the tie:
// - cos x in [1/2, 1), where the ties are 1 - (2k + 1) 2^-65: 1 - cos x =
//   (2k + 1) 2^-65, about x^2/2, so for x in the binade of 2^e the odd
//   numbers from 2^(2e + 64) to 2^(2e + 66);
// - sin x = x - x^3/6 + ...: x - sin x = (k + 1/2) units of the last place
//   of x, 2^(e - 63) in the binade of 2^e, so k + 1/2 from 2^(2e + 63)/6 to
//   2^(2e + 66)/6;
// - the cosine's offsets again about the extrema: sin(pi/2 + d) = cos d,
//   cos(pi + d) = -cos d and sin(5 pi/2 + d) = cos d;
// for the smallest, a middle and the largest k of each binade, with the
// nearest extended values; and the two that a 128-bit evaluation without a
// bound rounded the wrong way.
std::vector<SoftExtended> near_ties() {
    std::vector<SoftExtended> values = {SoftExtended(ExtendedBits{0x3fdf, 0x8000000000000001}),
                                        SoftExtended(ExtendedBits{0x3fe3, 0xbdc0658f5c23965c})};
    mpfr_t x, c, shifted;
    mpfr_inits2(320, x, c, shifted, static_cast<mpfr_ptr>(nullptr));
    for (int binade = -32; binade <= -20; binade += (binade < -28 ? 1 : 4)) {
        // Odd multiples of 2^-65 between 2^(2e - 1) and 2^(2e + 1).
        const std::uint64_t low = std::uint64_t{1} << (2 * binade + 64);
        for (std::uint64_t odd : {low + 1, 3 * low - 1, 4 * low - 1}) {
            mpfr_set_ui(c, odd, MPFR_RNDN);
            mpfr_div_2ui(c, c, 65, MPFR_RNDN);
            solve_series_offset(x, c, true);
            add_nearest(values, x, 2);
            for (int quarter_turns : {1, 2, 5}) {
                mpfr_const_pi(shifted, MPFR_RNDN);
                mpfr_mul_ui(shifted, shifted, quarter_turns, MPFR_RNDN);
                mpfr_div_2ui(shifted, shifted, 1, MPFR_RNDN);
                mpfr_add(shifted, shifted, x, MPFR_RNDN);
                add_nearest(values, shifted, 1);
            }
        }
        // Halves (2k + 1) / 2 between 2^(2e + 63)/6 and 2^(2e + 66)/6, as
        // odd multiples of a half unit of 2^(e - 63).
        const double first = std::ldexp(1.0, 2 * binade + 64) / 6, last = std::ldexp(1.0, 2 * binade + 67) / 6;
        for (double target : {first, (first + last) / 2, last}) {
            auto odd = static_cast<std::uint64_t>(target);
            if (odd % 2 == 0) ++odd;
            if (odd < first || odd >= last) continue;
            mpfr_set_ui(c, odd, MPFR_RNDN);
            mpfr_mul_2si(c, c, binade - 64, MPFR_RNDN);
            solve_series_offset(x, c, false);
            add_nearest(values, x, 2);
        }
    }
    mpfr_clears(x, c, shifted, static_cast<mpfr_ptr>(nullptr));
    return values;
}

SoftExtended anywhere(std::mt19937_64& random) {
    const auto exponent = static_cast<std::int32_t>(random() % 32767);
    const std::uint64_t significand = random();
    return exponent == 0 ? SoftExtended::make(false, 0, significand >> 1)
                         : SoftExtended::make((random() & 1) != 0, exponent, significand | (std::uint64_t{1} << 63));
}

// Every result against MPFR's rounding, with the largest error in ulps.
struct Checked {
    double sine = 0, cosine = 0;
    int wrong = 0;
    void add(SoftExtended x) {
        for (bool cosine_wanted : {false, true}) {
            const SoftExtended result = cosine_wanted ? x.cosine() : x.sine();
            const ExtendedBits expected = correctly_rounded(x.bits(), cosine_wanted);
            if (result.bits().sign_exponent != expected.sign_exponent || result.bits().significand != expected.significand) {
                if (++wrong <= 5) {
                    ADD_FAILURE() << (cosine_wanted ? "cos" : "sin") << " of " << std::hex << x.bits().sign_exponent << ':'
                                  << x.bits().significand << " gives " << result.bits().sign_exponent << ':'
                                  << result.bits().significand << ", correctly rounded " << expected.sign_exponent << ':'
                                  << expected.significand;
                }
            }
            double& largest = cosine_wanted ? cosine : sine;
            largest = std::max(largest, function_error_ulp(x.bits(), result.bits(), cosine_wanted));
        }
    }
    void report(const char* what, std::size_t count) const {
        std::printf("%s: largest error sine %.9f ulp, cosine %.9f ulp over %zu arguments\n", what, sine, cosine, count);
        EXPECT_EQ(wrong, 0);
    }
};

TEST(SoftSine, RandomArgumentsUpTo100AreCorrectlyRounded) {
    std::mt19937_64 random(11);
    Checked checked;
    constexpr int arguments = 200'000;
    for (int i = 0; i < arguments; ++i) checked.add(random_up_to_100(random));
    checked.report("random arguments in [-100, 100]", arguments);
}

TEST(SoftSine, ArgumentsNearMultiplesOfAQuarterTurn) {
    Checked checked;
    const std::vector<SoftExtended> values = near_quarter_turns();
    for (SoftExtended x : values) checked.add(x);
    checked.report("near k pi/2", values.size());
}

TEST(SoftSine, TinyHugeAndSubnormalArguments) {
    std::mt19937_64 random(12);
    Checked checked;
    constexpr int arguments = 20'000;
    for (int i = 0; i < arguments; ++i) checked.add(anywhere(random));
    checked.add(SoftExtended::make(false, 0, 1));
    checked.add(SoftExtended::make(true, 32766, ~std::uint64_t{0}));
    checked.add(SoftExtended::make(false, 16383 - 41, ~std::uint64_t{0}));
    checked.add(SoftExtended::make(false, 16383 - 40, std::uint64_t{1} << 63));
    checked.report("whole exponent range", arguments + 4);
}

TEST(SoftSine, ArgumentsNextToARoundingTie) {
    Checked checked;
    const std::vector<SoftExtended> values = near_ties();
    for (SoftExtended x : values) checked.add(x);
    checked.report("next to a tie", values.size());
    int second = 0, last = 0;
    for (SoftExtended x : values) {
        for (bool cosine : {false, true}) {
            if (sine_estimate::decides_rounding(sine_estimate::estimate<sine_estimate::first_words>(x, cosine))) continue;
            ++second;
            if (!sine_estimate::decides_rounding(sine_estimate::estimate<sine_estimate::second_words>(x, cosine))) ++last;
        }
    }
    std::printf("of their sines and cosines %d went on to 256 bits and %d to 512\n", second, last);
    EXPECT_EQ(SoftExtended(ExtendedBits{0x3fdf, 0x8000000000000001}).cosine().bits().significand, 0xffffffffffffffff);
    EXPECT_EQ(SoftExtended(ExtendedBits{0x3fe3, 0xbdc0658f5c23965c}).sine().bits().significand, 0xbdc0658f5c239617);
    // The table reaches past the first evaluation.
    EXPECT_FALSE(sine_estimate::decides_rounding(sine_estimate::estimate<2>(values[0], true)));
    EXPECT_FALSE(sine_estimate::decides_rounding(sine_estimate::estimate<2>(values[1], false)));
}

// |estimate - exact| in units of the estimate's last place.
template <int N>
double estimate_error_units(SoftExtended x, bool cosine, const sine_estimate::Estimate<N>& estimate) {
    mpfr_t argument, exact, value;
    mpfr_inits2(64 * N + 600, argument, exact, value, static_cast<mpfr_ptr>(nullptr));
    set_from_bits(argument, x.bits());
    if (cosine) {
        mpfr_cos(exact, argument, MPFR_RNDN);
    } else {
        mpfr_sin(exact, argument, MPFR_RNDN);
    }
    mpfr_set_ui(value, 0, MPFR_RNDN);
    mpfr_t word;
    mpfr_init2(word, 64);
    for (int i = N - 1; i >= 0; --i) {
        mpfr_mul_2ui(value, value, 64, MPFR_RNDN);
        mpfr_set_uj(word, estimate.mantissa[i], MPFR_RNDN);
        mpfr_add(value, value, word, MPFR_RNDN);
    }
    mpfr_clear(word);
    if (estimate.negative) mpfr_neg(value, value, MPFR_RNDN);
    mpfr_mul_2si(exact, exact, -estimate.exponent, MPFR_RNDN);
    mpfr_sub(value, value, exact, MPFR_RNDN);
    const double units = std::abs(mpfr_get_d(value, MPFR_RNDN));
    mpfr_clears(argument, exact, value, static_cast<mpfr_ptr>(nullptr));
    return units;
}

// The largest of error / bound over the arguments, for one precision.
template <int N>
double largest_error_over_bound(const std::vector<SoftExtended>& arguments) {
    double largest = 0;
    for (SoftExtended x : arguments) {
        for (bool cosine : {false, true}) {
            const sine_estimate::Estimate<N> estimate = sine_estimate::estimate<N>(x, cosine);
            const double ratio = estimate_error_units<N>(x, cosine, estimate) / static_cast<double>(estimate.error);
            largest = std::max(largest, ratio);
            EXPECT_LE(ratio, 1.0) << (cosine ? "cos" : "sin") << " of " << std::hex << x.bits().sign_exponent << ':'
                                  << x.bits().significand << " at " << std::dec << 64 * N << " bits";
        }
    }
    return largest;
}

TEST(SoftSine, EveryEvaluationStaysWithinItsErrorBound) {
    std::mt19937_64 random(13);
    std::vector<SoftExtended> arguments = near_ties();
    const std::vector<SoftExtended> turns = near_quarter_turns();
    arguments.insert(arguments.end(), turns.begin(), turns.end());
    for (int i = 0; i < 3000; ++i) arguments.push_back(random_up_to_100(random));
    for (int i = 0; i < 2000; ++i) {
        const SoftExtended x = anywhere(random);
        if (x.biased_exponent() >= 16383 - 40) arguments.push_back(x);
    }
    // Just above the tiny arguments and just below 1/2, where the
    // remainder is the argument itself.
    for (int i = 0; i < 1000; ++i) {
        const auto exponent = static_cast<std::int32_t>(16383 - 40 + random() % 39);
        arguments.push_back(SoftExtended::make((random() & 1) != 0, exponent, random() | (std::uint64_t{1} << 63)));
    }
    const double first = largest_error_over_bound<sine_estimate::first_words>(arguments);
    const double second = largest_error_over_bound<sine_estimate::second_words>(arguments);
    const double last = largest_error_over_bound<sine_estimate::last_words>(arguments);
    std::printf("largest error as a share of its bound over %zu arguments: 128 bits %.3g, 256 bits %.3g, 512 bits %.3g\n",
                arguments.size(), first, second, last);
}

// Every word of the reduction's constants against MPFR's pi.
TEST(SoftSine, TheBitsOfTwoOverPiAndAQuarterPi) {
    using namespace quarter_turns_detail;
    mpfr_t value, whole;
    mpfr_inits2(64 * two_over_pi_words + 128, value, whole, static_cast<mpfr_ptr>(nullptr));
    for (bool two_over_pi : {true, false}) {
        mpfr_const_pi(value, MPFR_RNDN);
        if (two_over_pi) {
            mpfr_ui_div(value, 2, value, MPFR_RNDN);
        } else {
            mpfr_div_2ui(value, value, 2, MPFR_RNDN);
        }
        const int words = two_over_pi ? two_over_pi_words : quarter_pi_words;
        const std::uint64_t* bits = two_over_pi ? two_over_pi_bits : quarter_pi_bits;
        for (int i = 0; i < words; ++i) {
            mpfr_mul_2ui(value, value, 64, MPFR_RNDN);
            mpfr_floor(whole, value);
            mpfr_sub(value, value, whole, MPFR_RNDN);
            ASSERT_EQ(bits[i], mpfr_get_uj(whole, MPFR_RNDN)) << (two_over_pi ? "2/pi" : "pi/4") << " word " << i;
        }
    }
    mpfr_clears(value, whole, static_cast<mpfr_ptr>(nullptr));
}

TEST(SoftSine, ExactCasesAndNotANumber) {
    EXPECT_EQ(SoftExtended::zero(true).sine().bits(), SoftExtended::zero(true).bits());
    EXPECT_EQ(SoftExtended::zero(true).cosine().bits(), SoftExtended::from(1).bits());
    EXPECT_EQ(SoftExtended::infinity(false).sine().bits(), SoftExtended::indefinite().bits());
    EXPECT_EQ(SoftExtended::infinity(true).cosine().bits(), SoftExtended::indefinite().bits());
    // A signalling not-a-number comes back quieted, a quiet one unchanged.
    const SoftExtended signalling(ExtendedBits{0x7fff, 0x8000000000000123});
    EXPECT_EQ(signalling.sine().bits(), (ExtendedBits{0x7fff, 0xC000000000000123}));
    EXPECT_EQ(SoftExtended(ExtendedBits{0xffff, 0xC000000000000456}).cosine().bits(),
              (ExtendedBits{0xffff, 0xC000000000000456}));
    // A pseudo-denormal is read as the normal number of the same value.
    EXPECT_EQ(SoftExtended(ExtendedBits{0x8000, 0x8000000000000001}).sine().bits(), (ExtendedBits{0x8001, 0x8000000000000001}));
    EXPECT_EQ(SoftExtended(ExtendedBits{0x0000, 0x8000000000000000}).cosine().bits(), SoftExtended::from(1).bits());
    // An exponent without the integer bit is no number the x87 unit takes.
    EXPECT_EQ(SoftExtended(ExtendedBits{0x3fff, 0x4000000000000000}).sine().bits(), SoftExtended::indefinite().bits());
    EXPECT_EQ(SoftExtended(ExtendedBits{0x7fff, 0x0000000000000001}).cosine().bits(), SoftExtended::indefinite().bits());
}

}  // namespace
}  // namespace screen
