/*
 * Pins down the arithmetic of Real, its conversions to and from other number types, and the 16-bit
 * integer helpers. Where a signed zero or the last significand bit matters, results are compared
 * through to_bits, since == treats both zeros as equal. Operations that may stop are wrapped in
 * lambdas and run by stop_of, whose result is compared with an error code, 0 standing for normal
 * completion. The last test looks at the location carried by the error instead of its code.
 */
#include "vga_demos/real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "screen/testing/stop_of.h"

namespace screen {
namespace {

using testing::stop_of;

TEST(RoundInt, RoundsToNearestWithTiesToEvenThenChecksTheRange) {
    // Rounding comes before the range check: -32768.5 is a tie that goes to the even -32768 and is
    // accepted, while 32767.5 in the next list goes to 32768 and stops.
    const std::pair<double, int> cases[] = {
        {0.5, 0},          {1.5, 2},          {2.5, 2},           {3.5, 4},          {-0.5, 0},
        {-1.5, -2},        {-2.5, -2},        {2.4999, 2},        {-0.0, 0},         {32767.49, 32767},
        {-32768.5, -32768}, {-32768.0, -32768}, {32767.0, 32767}, {0.49999999999, 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(round_int(Real(value)), expected) << value;
    for (double out : {32767.5, -32768.51, 40000.0, -1e30, 0x1p62, -0x1p63, 0x1.8p63, 1e19, 1e300}) {
        EXPECT_EQ(stop_of([&] { round_int(Real(out)); }), overflow_error) << out;
    }
    // Just below a half: only the extended format's last bit keeps it from
    // rounding up.
    const Real below_half = Real(0.5) - real_from_bits({0x3FBE, 0x8000000000000000});
    // The subtracted value is 2^-65, one unit in the last place for numbers from 1/4 up to 1/2, so
    // the difference is exact and is the nearest extended value below 0.5.
    EXPECT_TRUE(below_half < Real(0.5));
    EXPECT_EQ(round_int(below_half), 0);
}

TEST(FloorAndTrunc, RoundTowardMinusInfinityAndTowardZeroKeepingReals) {
    struct Case {
        double value, floor, trunc;
    };
    // The values near 2^70 and -2^63 are already whole but lie outside the signed 64-bit range, so
    // they must come back unchanged without passing through such an integer.
    const Case cases[] = {
        {-2.7, -3, -2}, {2.7, 2, 2}, {1e6 + 0.5, 1e6, 1e6}, {-1e6 - 0.5, -1e6 - 1, -1e6}, {-0.3, -1, -0.0},
        {0.3, 0, 0},    {-5, -5, -5}, {0x1p70 + 0x1p18, 0x1p70 + 0x1p18, 0x1p70 + 0x1p18}, {-0x1p63 - 0x1p11, -0x1p63 - 0x1p11, -0x1p63 - 0x1p11},
    };
    for (const Case& c : cases) {
        // Comparing bits makes the sign of zero count: truncating -0.3 must give -0.0, whereas the
        // floor of 0.3 is +0.
        EXPECT_EQ(to_bits(floor_real(Real(c.value))), to_bits(Real(c.floor))) << c.value;
        EXPECT_EQ(to_bits(trunc_real(Real(c.value))), to_bits(Real(c.trunc))) << c.value;
    }
    // The largest value below -2^63: its floor carries into the next exponent.
    const Real below = -(Real(0x1p63) - real_from_bits({0x3FFE, 0x8000000000000000}));
    // The argument is -(2^63 - 0.5), which uses all 64 significand bits; its floor, -2^63, needs a
    // larger exponent and a significand with just the top bit set.
    EXPECT_TRUE(floor_real(below) == Real(-0x1p63));
    // A truncated value between -1 and 0 is a zero in every use.
    const Real zero = trunc_real(Real(-0.3));
    EXPECT_TRUE(zero == Real(0));
    EXPECT_EQ(to_bits(abs_real(zero)), to_bits(Real(0)));
    EXPECT_EQ(round_int(zero), 0);
    // The rounding of the next operation is nearest again.
    EXPECT_EQ(round_int(Real(2.5)), 2);
    // The significand of 1/3 repeats 1010 without end, so rounding to nearest lifts the last digit
    // from A to B. A rounding mode left over from floor or trunc would leave it at A.
    EXPECT_EQ(to_bits(Real(1) / Real(3)), (ExtendedBits{0x3FFD, 0xAAAAAAAAAAAAAAAB}));
}

TEST(RealArithmetic, EachOperationRoundsToTheExtendedFormat) {
    // 1 + 2^-64 is not representable with a 64-bit significand (ties to even
    // gives 1), while 1 + 2^-63 is.
    const Real one(1);
    EXPECT_TRUE(one + Real(0x1p-64) == one);
    EXPECT_EQ(to_bits(one + Real(0x1p-63)), (ExtendedBits{0x3FFF, 0x8000000000000001}));
    // 3 * 2^-64 is one and a half last-place units of 1, a tie between significands ending in 1
    // and 2, and the even one wins.
    EXPECT_EQ(to_bits(one + Real(0x3p-64)), (ExtendedBits{0x3FFF, 0x8000000000000002}));
    EXPECT_EQ(to_bits(Real(0.1F)), (ExtendedBits{0x3FFB, 0xCCCCCD0000000000}));
    // This is subnormal as a double but normal in the wider exponent range, so the significand has
    // its top bit set; the sign bit turns exponent field 0x3BF9 into 0xBBF9.
    EXPECT_EQ(to_bits(Real(-1e-310)), (ExtendedBits{0xBBF9, 0x93445B8731580000}));
    EXPECT_EQ(to_bits(Real(std::int16_t{-32768})), (ExtendedBits{0xC00E, 0x8000000000000000}));
    EXPECT_EQ(to_bits(-Real(0)), (ExtendedBits{0x8000, 0}));
}

TEST(RealArithmetic, SingleAccumulationStoresAfterEveryAddition) {
    float total = 0;
    const double expected[] = {0.10000000149011612, 0.20000000298023224, 0.30000001192092896};
    for (double e : expected) {
        // Storing to single at each step is what creates the expected drift. Ten additions kept in
        // extended precision would come to about 1.000000015, which rounds to 1.0 as a single, not
        // to the 1.00000012 expected below.
        total = to_single(Real(total) + Real(0.1F));
        EXPECT_EQ(static_cast<double>(total), e);
    }
    for (int i = 3; i < 10; ++i) total = to_single(Real(total) + Real(0.1F));
    EXPECT_EQ(static_cast<double>(total), 1.0000001192092896);
    for (int i = 10; i < 31; ++i) total = to_single(Real(total) + Real(0.1F));
    EXPECT_EQ(static_cast<double>(total), 3.099999189376831);
    const double pi = 3.141592653589793;
    EXPECT_TRUE(Real(total) < Real(pi));
    // Rounding pi to single moves it up, to about 3.14159274, so it compares greater than the
    // double it came from.
    EXPECT_TRUE(Real(static_cast<float>(pi)) > Real(pi));
    EXPECT_EQ(static_cast<double>(static_cast<float>(pi)), 3.1415927410125732);
}

TEST(RealArithmetic, OverflowInvalidAndDivisionByZeroStop) {
    // The largest finite extended value: the highest finite exponent with every significand bit
    // set.
    const Real huge = real_from_bits({0x7FFE, 0xFFFFFFFFFFFFFFFF});
    const Real infinity_free_zero(0);
    struct Case {
        const char* what;
        std::function<void()> operation;
        int error;
    };
    // Zero divided by zero is expected as overflow_error; division_by_zero needs a non-zero
    // dividend, whatever the sign of the zero divisor. A prepared RealDivisor must give the same
    // codes as plain division. 0x1.ffffffp127 lies halfway between the largest single and 2^128,
    // so the tie goes up and overflows.
    const Case cases[] = {
        {"sum too large", [&] { huge + huge; }, overflow_error},
        {"product too large", [&] { huge * Real(2); }, overflow_error},
        {"difference too large", [&] { -huge - huge; }, overflow_error},
        {"quotient too large", [&] { huge / Real(0.5); }, overflow_error},
        {"zero by zero", [&] { infinity_free_zero / Real(0); }, overflow_error},
        {"non-zero by zero", [&] { Real(1) / Real(0); }, division_by_zero},
        {"negative by zero", [&] { Real(-3) / Real(-0.0); }, division_by_zero},
        {"too large by a prepared divisor", [&] { huge / RealDivisor(Real(0.5)); }, overflow_error},
        {"zero by a prepared zero", [&] { infinity_free_zero / RealDivisor(Real(0)); }, overflow_error},
        {"non-zero by a prepared zero", [&] { Real(1) / RealDivisor(Real(-0.0)); }, division_by_zero},
        {"by a prepared divisor", [&] { Real(1) / RealDivisor(Real(3)); }, 0},
        {"too large for single", [&] { to_single(Real(1e39)); }, overflow_error},
        {"too large for double", [&] { to_double(Real(1e300) * Real(1e10)); }, overflow_error},
        {"fits in single", [&] { to_single(Real(3.4e38)); }, 0},
        {"rounds up to the single infinity", [&] { to_single(Real(0x1.ffffffp127)); }, overflow_error},
        {"tiny becomes subnormal", [&] { to_single(Real(1e-40)); }, 0},
        {"tiny becomes zero", [&] { to_double(Real(1e-300) * Real(1e-100)); }, 0},
        {"huge sine argument", [&] { sine(huge); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(stop_of(c.operation), c.error) << c.what;
}

// Encodings no operation produces, made from bits: the unit's invalid
// results stop as every other non-finite result does, with no crash (a
// pseudo-zero divisor is no division by zero); a pseudo-denormal is a value.
TEST(RealArithmetic, RefusedEncodingsStopAsInvalidResults) {
    const Real pseudo_zero = real_from_bits({0x3FFF, 0});
    // The top significand bit is clear although the exponent is not zero. Read as a plain number
    // it would be 5, so the comparisons with 100 below would notice if it were taken for a value.
    const Real unnormal = real_from_bits({0x4002, 0x5000000000000000});
    const Real pseudo_infinity = real_from_bits({0x7FFF, 0});
    const Real quiet_nan = real_from_bits({0x7FFF, 0xC000000000000001});
    const Real pseudo_denormal = real_from_bits({0x0000, 0x8000000000000000});
    struct Case {
        const char* what;
        std::function<void()> operation;
        int error;
    };
    const Case cases[] = {
        {"by a pseudo-zero", [&] { Real(1) / pseudo_zero; }, overflow_error},
        {"by a prepared pseudo-zero", [&] { Real(1) / RealDivisor(pseudo_zero); }, overflow_error},
        {"zero by a pseudo-zero", [&] { Real(0) / pseudo_zero; }, overflow_error},
        {"an unnormal sum", [&] { unnormal + Real(1); }, overflow_error},
        {"an unnormal rounded", [&] { round_int(unnormal); }, overflow_error},
        {"a pseudo-infinity product", [&] { pseudo_infinity * Real(0.5); }, overflow_error},
        {"a not-a-number quotient", [&] { Real(2) / quiet_nan; }, overflow_error},
        {"a pseudo-denormal sum", [&] { pseudo_denormal + Real(1); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(stop_of(c.operation), c.error) << c.what;
    // The encoding is unordered: each comparison is false, even with itself, and none of them
    // stops.
    EXPECT_FALSE(unnormal < Real(100) || unnormal >= Real(100) || unnormal == unnormal);
    // Exponent field 0 has the same scale as field 1, so with the top significand bit set the two
    // encodings are equal in value.
    EXPECT_TRUE(pseudo_denormal == real_from_bits({0x0001, 0x8000000000000000}));
    // floor_real does not stop here; it returns the default not-a-number, with its sign bit set.
    EXPECT_EQ(to_bits(floor_real(unnormal)), (ExtendedBits{0xFFFF, 0xC000000000000000}));
}

TEST(RealArithmetic, StoresRoundToNearestEven) {
    // 1 + 2^-24 lies halfway between two binary32 values: it goes to the even one.
    EXPECT_EQ(to_single(Real(1.0 + 0x1p-24)), 1.0F);
    // 1 + 3 * 2^-24 is halfway between 1 + 2^-23 and 1 + 2^-22, and the upper neighbour has the
    // even significand.
    EXPECT_EQ(to_single(Real(1.0 + 3 * 0x1p-24)), 1.0F + 2 * 0x1p-23F);
    EXPECT_EQ(to_double(Real(1) + Real(0x1p-53)), 1.0);
    // The extended sum holds the extra 2^-63 exactly, which breaks the tie of the line before and
    // rounds up.
    EXPECT_EQ(to_double(Real(1) + Real(0x1p-53) + Real(0x1p-63)), 1.0 + 0x1p-52);
    // Subnormal results: halfway between zero and the smallest one goes to zero.
    EXPECT_EQ(to_single(Real(0x1p-150)), 0.0F);
    EXPECT_EQ(to_single(Real(0x1.000002p-150)), 0x1p-149F);
    EXPECT_EQ(to_double(Real(0x1p-1074) * Real(0.5)), 0.0);
    // Three quarters of the smallest subnormal is past the halfway point, so it rounds up to that
    // subnormal instead of to zero.
    EXPECT_EQ(to_double(Real(0x1p-1074) * Real(0.75)), 0x1p-1074);
    // A negative value too small to store becomes zero but keeps its sign.
    EXPECT_TRUE(std::signbit(to_double(Real(-0x1p-1074) * Real(0.25))));
}

TEST(IntegerArithmetic, WrapsAtSixteenBits) {
    EXPECT_EQ(int_add(32767, 1), -32768);
    EXPECT_EQ(int_sub(-32768, 1), 32767);
    EXPECT_EQ(int_mul(256, 256), 0);
    // 90000 - 65536 = 24464.
    EXPECT_EQ(int_mul(300, 300), 24464);
    EXPECT_EQ(int_neg(-32768), -32768);
    // The true quotient, 32768, does not fit and wraps back to -32768.
    EXPECT_EQ(int_div(-32768, -1), -32768);
}

TEST(IntegerArithmetic, DivisionTruncatesAndModTakesTheDividendsSign) {
    struct Case {
        std::int16_t a, b, quotient, remainder;
    };
    const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {6, 3, 2, 0}, {1, 5, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(int_div(c.a, c.b), c.quotient) << c.a << " \\ " << c.b;
        EXPECT_EQ(int_mod(c.a, c.b), c.remainder) << c.a << " MOD " << c.b;
        // Ties the two helpers together: for -7 and 2, -3 * 2 + -1 gives -7 again.
        EXPECT_EQ(int_div(c.a, c.b) * c.b + int_mod(c.a, c.b), c.a);
    }
    EXPECT_THROW(int_div(1, 0), IntegerDivideByZero);
    EXPECT_THROW(int_mod(1, 0), IntegerDivideByZero);
}

TEST(ErrorLocation, IdentifiesTheFailingCall) {
    auto location_of = [](const std::function<void()>& operation) {
        try {
            operation();
        } catch (const RunTimeError& error) {
            return error.location;
        }
        // Reached only when the operation completes, so a location of 0 means that nothing was
        // thrown.
        return 0U;
    };
    // Two call sites of each failing operation, two locations.
    const Real huge = real_from_bits({0x7FFE, 0xFFFFFFFFFFFFFFFF});
    // The two lambdas of a pair must stay separate calls even though their text is the same;
    // reusing one lambda would give one location twice. Both stand on one source line, so a line
    // number alone would not tell them apart.
    const std::pair<std::function<void()>, std::function<void()>> twice[] = {
        {[] { round_int(Real(1e9)); }, [] { round_int(Real(1e9)); }},
        {[] { Real(1) / Real(0); }, [] { Real(1) / Real(0); }},
        {[&] { huge* huge; }, [&] { huge* huge; }},
        {[&] { huge + huge; }, [&] { huge + huge; }},
        {[&] { to_single(huge); }, [&] { to_single(huge); }},
    };
    for (const auto& [first_site, second_site] : twice) {
        const std::uint32_t first = location_of(first_site);
        EXPECT_NE(first, 0U);
        EXPECT_NE(first, location_of(second_site));
    }
}

}  // namespace
}  // namespace screen
