/*
 * Checks arithmetic on reals held with a 64-bit significand and on 16-bit integers. Failing real
 * operations run as lambdas inside stop_of, whose result is compared with the expected error
 * number, 0 meaning that nothing stopped. Expected reals are computed with the host's own long
 * double, so they hold where that type has the same 64-bit significand. Integer operations wrap
 * around instead of stopping, apart from a zero divisor, which throws.
 */
#include "screen/real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "screen/testing/stop_of.h"

namespace screen {
namespace {

using testing::stop_of;

// The range applies to the rounded value, not the given one: -32768.5 is a tie that goes to the
// even -32768 and still fits.
TEST(RoundInt, RoundsToNearestWithTiesToEvenThenChecksTheRange) {
    const std::pair<long double, int> cases[] = {
        {0.5L, 0},          {1.5L, 2},          {2.5L, 2},           {3.5L, 4},          {-0.5L, 0},
        {-1.5L, -2},        {-2.5L, -2},        {2.4999L, 2},        {-0.0L, 0},         {32767.49L, 32767},
        {-32768.5L, -32768}, {-32768.0L, -32768}, {32767.0L, 32767}, {0.49999999999L, 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(round_int(Real(value)), expected) << double(value);
    // 32767.5 ties to the even 32768, one too many, and -32768.51 rounds to -32769. The values
    // from 2^62 up lie near or beyond the ends of a 64-bit integer, where a conversion ahead of
    // the range check could go wrong.
    for (long double out : {32767.5L, -32768.51L, 40000.0L, -1e30L, 0x1p62L, -0x1p63L, 0x1.8p63L, 1e19L}) {
        EXPECT_EQ(stop_of([&] { round_int(Real(out)); }), overflow_error) << double(out);
    }
}

TEST(FloorAndTrunc, RoundTowardMinusInfinityAndTowardZeroKeepingReals) {
    EXPECT_EQ(floor_real(Real(-2.7L)).value(), -3.0L);
    EXPECT_EQ(trunc_real(Real(-2.7L)).value(), -2.0L);
    EXPECT_EQ(floor_real(Real(2.7L)).value(), 2.0L);
    EXPECT_EQ(trunc_real(Real(2.7L)).value(), 2.0L);
    // The result lies far outside 16 bits: floor_real gives a real, so no integer range applies.
    EXPECT_EQ(floor_real(Real(1e6L + 0.5L)).value(), 1e6L);
    // A truncated value between -1 and 0 is a zero in every use.
    const Real zero = trunc_real(Real(-0.3L));
    EXPECT_TRUE(zero == Real(0));
    EXPECT_EQ(abs_real(zero).value(), 0.0L);
    // Negative zero compares equal to 0, so the sign bit has to be looked at separately.
    EXPECT_FALSE(std::signbit(abs_real(zero).value()));
    EXPECT_EQ(round_int(zero), 0);
    // The rounding of the next operation is nearest again.
    EXPECT_EQ(round_int(Real(2.5L)), 2);
    EXPECT_EQ((Real(1) / Real(3)).value(), 1.0L / 3.0L);
}

TEST(RealArithmetic, EachOperationRoundsToTheExtendedFormat) {
    // 1 + 2^-64 is not representable with a 64-bit significand (ties to even
    // gives 1), while 1 + 2^-63 is.
    const Real one(1);
    EXPECT_EQ((one + Real(std::ldexp(1.0L, -64))).value(), 1.0L);
    EXPECT_EQ((one + Real(std::ldexp(1.0L, -63))).value(), 1.0L + std::ldexp(1.0L, -63));
    // Widening a float is exact: the real keeps the float's own value, not the closest extended
    // value to 0.1.
    EXPECT_EQ(Real(0.1F).value(), static_cast<long double>(0.100000001490116119384765625L));
}

TEST(RealArithmetic, SingleAccumulationStoresAfterEveryAddition) {
    float total = 0;
    const double expected[] = {0.10000000149011612, 0.20000000298023224, 0.30000001192092896};
    for (double e : expected) {
        // The store drops the extra bits at each step, so the error builds up as it does in a
        // float variable: the third sum is 0.30000001192092896.
        total = to_single(Real(total) + Real(0.1F));
        EXPECT_EQ(static_cast<double>(total), e);
    }
    // Three additions are done already, so this brings the count to 10 and the next loop to 31.
    for (int i = 3; i < 10; ++i) total = to_single(Real(total) + Real(0.1F));
    EXPECT_EQ(static_cast<double>(total), 1.0000001192092896);
    for (int i = 10; i < 31; ++i) total = to_single(Real(total) + Real(0.1F));
    EXPECT_EQ(static_cast<double>(total), 3.099999189376831);
    const double pi = 3.141592653589793;
    EXPECT_TRUE(Real(total) < Real(pi));
    // Compared at extended precision, the float pi is the larger. Narrowed to float first, the two
    // would be equal.
    EXPECT_TRUE(Real(static_cast<float>(pi)) > Real(pi));
    EXPECT_EQ(static_cast<double>(static_cast<float>(pi)), 3.1415927410125732);
}

TEST(RealArithmetic, OverflowInvalidAndDivisionByZeroStop) {
    const Real huge(std::numeric_limits<long double>::max());
    const Real infinity_free_zero(0);
    struct Case {
        const char* what;
        std::function<void()> operation;
        int error;
    };
    // Zero by zero counts as overflow, while another dividend over zero, even a negative zero, is
    // a division by zero. Results too small to store do not stop: 1e-40 is still a subnormal
    // float, and 1e-400 is below the smallest double and becomes 0.
    const Case cases[] = {
        {"sum too large", [&] { huge + huge; }, overflow_error},
        {"product too large", [&] { huge * Real(2); }, overflow_error},
        {"difference too large", [&] { -huge - huge; }, overflow_error},
        {"quotient too large", [&] { huge / Real(0.5L); }, overflow_error},
        {"zero by zero", [&] { infinity_free_zero / Real(0); }, overflow_error},
        {"non-zero by zero", [&] { Real(1) / Real(0); }, division_by_zero},
        {"negative by zero", [&] { Real(-3) / Real(-0.0L); }, division_by_zero},
        {"too large for single", [&] { to_single(Real(1e39L)); }, overflow_error},
        {"too large for double", [&] { to_double(Real(1e309L)); }, overflow_error},
        {"fits in single", [&] { to_single(Real(3.4e38L)); }, 0},
        {"tiny becomes subnormal", [&] { to_single(Real(1e-40L)); }, 0},
        {"tiny becomes zero", [&] { to_double(Real(1e-400L)); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(stop_of(c.operation), c.error) << c.what;
}

TEST(RealArithmetic, StoresRoundToNearestEven) {
    // 1 + 2^-24 lies halfway between two binary32 values: it goes to the even one.
    EXPECT_EQ(to_single(Real(1.0L + std::ldexp(1.0L, -24))), 1.0F);
    // Halfway again, between 1 + 2^-23 and 1 + 2 * 2^-23. The second has the even significand, so
    // this tie goes up where the one before went down.
    EXPECT_EQ(to_single(Real(1.0L + 3 * std::ldexp(1.0L, -24))), 1.0F + 2 * std::ldexp(1.0F, -23));
    EXPECT_EQ(to_double(Real(1.0L + std::ldexp(1.0L, -53))), 1.0);
}

// Results are taken modulo 65536: 300 * 300 is 90000, less 65536 gives 24464. Negating -32768 or
// dividing it by -1 gives 32768, which wraps back to -32768.
TEST(IntegerArithmetic, WrapsAtSixteenBits) {
    EXPECT_EQ(int_add(32767, 1), -32768);
    EXPECT_EQ(int_sub(-32768, 1), 32767);
    EXPECT_EQ(int_mul(256, 256), 0);
    EXPECT_EQ(int_mul(300, 300), 24464);
    EXPECT_EQ(int_neg(-32768), -32768);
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
        // Quotient and remainder must fit together: for -7 and 2, -3 * 2 + -1 is -7 again.
        EXPECT_EQ(int_div(c.a, c.b) * c.b + int_mod(c.a, c.b), c.a);
    }
    EXPECT_THROW(int_div(1, 0), IntegerDivideByZero);
    EXPECT_THROW(int_mod(1, 0), IntegerDivideByZero);
}

TEST(ErrorLocation, IdentifiesTheFailingCall) {
    // Gives 0 when nothing is thrown, so the check of first against 0 also proves that the call
    // failed.
    auto location_of = [](const std::function<void()>& operation) {
        try {
            operation();
        } catch (const RunTimeError& error) {
            return error.location;
        }
        return 0U;
    };
    // The same call has to be written out twice: one shared lambda would be a single call site,
    // with equal locations.
    const std::uint32_t first = location_of([] { round_int(Real(1e9L)); });
    const std::uint32_t again = location_of([] { round_int(Real(1e9L)); });
    EXPECT_NE(first, 0U);
    EXPECT_NE(first, again);  // two call sites, two locations
}

}  // namespace
}  // namespace screen
