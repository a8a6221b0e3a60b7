// The portable 128-bit type and the division in 32-bit digits against the
// compiler's 128-bit integers, where it has them.
#include "vga_demos/detail/wide.h"

#include <gtest/gtest.h>

#include <random>

#include "vga_demos/detail/soft_extended.h"

namespace screen::soft_extended_detail {
namespace {

#if defined(__SIZEOF_INT128__)
using Native = unsigned __int128;

PortableWide portable(Native value) {
    return {static_cast<std::uint64_t>(value >> 64), static_cast<std::uint64_t>(value)};
}
bool same(PortableWide a, Native b) { return a == portable(b); }

// Values with long runs of ones and zeros and small ones: carries and
// borrows across the halves; and values whose low 32 bits are zero, which
// the product by limbs takes a shorter way.
Native draw(std::mt19937_64& random) {
    const Native value = (static_cast<Native>(random()) << 64) | random();
    switch (random() % 5) {
    case 0: return value >> (random() % 128);
    case 1: return ~(value >> (random() % 128));
    case 2: return random() % 1000;
    case 3: return value << (32 + random() % 96);
    default: return value;
    }
}

TEST(PortableWide, ComputesAsTheCompilersType) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 200'000; ++i) {
        const Native a = draw(random), b = draw(random);
        const int shift = static_cast<int>(random() % 128);
        const PortableWide x = portable(a), y = portable(b);
        ASSERT_TRUE(same(x + y, a + b));
        ASSERT_TRUE(same(x - y, a - b));
        ASSERT_TRUE(same(x * y, a * b));
        ASSERT_TRUE(same(x << shift, a << shift));
        ASSERT_TRUE(same(x >> shift, a >> shift));
        ASSERT_TRUE(same(x | y, a | b) && same(x & y, a & b) && same(~x, ~a));
        ASSERT_EQ(x < y, a < b);
        ASSERT_EQ(x == y, a == b);
        const Product64 limbs = multiply_by_limbs(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
        ASSERT_TRUE(same({limbs.high, limbs.low},
                         static_cast<Native>(static_cast<std::uint64_t>(a)) * static_cast<std::uint64_t>(b)));
        if (b != 0 && i % 100 == 0) {
            ASSERT_TRUE(same(x / y, a / b));
            ASSERT_TRUE(same(x % y, a % b));
        }
    }
    // Signed values widen with their sign, as they do into the built-in type.
    EXPECT_TRUE(same(PortableWide(-1), static_cast<Native>(-1)));
}

// Both ways of dividing without a 128-bit division: by 32-bit digits, and
// by the divisor's reciprocal word.
TEST(DivisionByDigits, GivesTheExactQuotientAndRemainder) {
    std::mt19937_64 random(12);
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    for (int i = 0; i < 2'000'000; ++i) {
        std::uint64_t x = random() | top, d = random() | top;
        // Divisors just below the dividend or just above a power of two,
        // dividends of all ones and divisors of one 32-bit digit: quotients
        // at the edges of 64 bits, remainders near zero or the divisor, and
        // the digit estimates' corrections.
        switch (i % 5) {
        case 0: d = (x - random() % 8) | top; break;
        case 1: d = top + random() % 16; break;
        case 2: x = ~(random() % 16); break;
        case 3: d = d >> 32 << 32; break;
        default: break;
        }
        const int shift = x < d ? 64 : 63;
        const Native dividend = static_cast<Native>(x) << shift;
        const Dividend words = shifted_dividend(x, shift);
        for (const Quotient q : {divide_by_digits(words, d), divide_by_reciprocal(words, d, reciprocal_word(d))}) {
            ASSERT_EQ(q.quotient, static_cast<std::uint64_t>(dividend / d)) << std::hex << x << " / " << d;
            ASSERT_EQ(q.remainder, static_cast<std::uint64_t>(dividend % d)) << std::hex << x << " / " << d;
        }
    }
}
#endif

}  // namespace
}  // namespace screen::soft_extended_detail
