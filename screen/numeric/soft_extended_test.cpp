// The software format against the x87 unit, bit for bit: every operation and
// conversion over millions of operands drawn to hit the hard cases.
#include "vga_demos/detail/soft_extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "screen/testing/extended_operands.h"
#include "vga_demos/detail/x87_extended.h"

namespace screen {
namespace {

using testing::Encoding;
using testing::ExtendedOperands;

// Counts operand pairs for each row of the arithmetic table, and loop passes in the other tests
// that use it. The run over every encoding has its own, larger count.
constexpr int operands_per_operation = 2'000'000;

// Hands the raw bits across with no numeric conversion, so the unit gets exactly the encoding the
// software format holds, including not-a-number payloads and non-canonical patterns.
X87Extended native(SoftExtended value) { return X87Extended(value.bits()); }

// Four hex digits of sign and exponent, a colon, then sixteen of significand: one prints as
// 3FFF:8000000000000000. That is 21 characters and the terminator, well within the buffer.
std::string describe(SoftExtended value) {
    char text[48];
    const ExtendedBits bits = value.bits();
    std::snprintf(text, sizeof text, "%04X:%016llX", bits.sign_exponent, static_cast<unsigned long long>(bits.significand));
    return text;
}

// Counts the operands whose results differ, printing the first few.
class Mismatches {
public:
    explicit Mismatches(const char* operation) : operation_(operation) {}
    // The verdict falls when the object goes out of scope, so its scope decides which checks are
    // counted together. EXPECT_EQ is non-fatal, which a destructor needs: the fatal assertions
    // return from the function and cannot be used here.
    ~Mismatches() { EXPECT_EQ(count_, 0) << operation_ << ": results differ from the x87 unit's"; }
    // The operands come as a callable, run only when a mismatch is printed, so the millions of
    // agreeing results build no strings.
    template <typename Result, typename Describe>
    void check(const Result& soft, const Result& x87, Describe operands) {
        // Callers pass bits() or packed integers rather than floating values: a numeric == would
        // take the two zeros as equal and a not-a-number as different from itself.
        if (soft == x87) return;
        // The count goes on past five, so the destructor still reports the full number after the
        // printing has stopped.
        if (++count_ <= 5) ADD_FAILURE() << operation_ << " " << operands();
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* operation_;
    int count_ = 0;
};

// Plain function pointers suffice because the table's lambdas capture nothing. The name is more
// than a label: its first character also marks the divisions.
struct BinaryOperation {
    const char* name;
    SoftExtended (*soft)(SoftExtended, SoftExtended);
    X87Extended (*x87)(X87Extended, X87Extended);
};

TEST(SoftExtendedExactness, ArithmeticRoundsAsTheX87UnitDoes) {
    const BinaryOperation operations[] = {
        {"+", [](SoftExtended a, SoftExtended b) { return a + b; }, [](X87Extended a, X87Extended b) { return a + b; }},
        {"-", [](SoftExtended a, SoftExtended b) { return a - b; }, [](X87Extended a, X87Extended b) { return a - b; }},
        {"*", [](SoftExtended a, SoftExtended b) { return a * b; }, [](X87Extended a, X87Extended b) { return a * b; }},
        {"/", [](SoftExtended a, SoftExtended b) { return a / b; }, [](X87Extended a, X87Extended b) { return a / b; }},
        {"/ by a prepared divisor", [](SoftExtended a, SoftExtended b) { return a / SoftExtended::Divisor(b); },
         [](X87Extended a, X87Extended b) { return a / b; }},
    };
    // Built once outside the loop, so each operation continues the stream of operands where the
    // one before it stopped.
    ExtendedOperands operands(1);
    for (const BinaryOperation& operation : operations) {
        // Declared inside the loop so that each operation gets its own count and its own verdict
        // at the end of the pass.
        Mismatches mismatches(operation.name);
        for (int i = 0; i < operands_per_operation; ++i) {
            const SoftExtended a = operands.any();
            const SoftExtended b = operands.partner(a);
            // The first character matches both division rows, plain and prepared. Zero divisors
            // are passed over here, so those rows may check fewer pairs than the constant says;
            // the run over every encoding divides without this exception.
            if (b.is_zero() && operation.name[0] == '/') continue;
            mismatches.check(operation.soft(a, b).bits(), operation.x87(native(a), native(b)).bits(),
                             [&] { return describe(a) + " " + describe(b); });
        }
    }
}

TEST(SoftExtendedExactness, ComparisonsOrderAsTheX87UnitDoes) {
    ExtendedOperands operands(2);
    Mismatches mismatches("comparison");
    for (int i = 0; i < operands_per_operation; ++i) {
        const SoftExtended a = operands.any();
        // About one pair in four is a value and its negation: equal magnitudes that only the sign
        // orders, and for a zero the two zeros, which must compare equal.
        const SoftExtended b = operands.below(4) == 0 ? -a : operands.partner(a);
        const X87Extended x = native(a), y = native(b);
        // Packs the five answers into one integer, so a single check also catches operators that
        // contradict each other. A smaller a gives 1 + 2 = 3, a larger one 4 + 8 = 12, equal
        // values 2 + 8 + 16 = 26, and an unordered pair 0.
        const int soft = (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4;
        const int x87 = (x < y) | (x <= y) << 1 | (x > y) << 2 | (x >= y) << 3 | (x == y) << 4;
        mismatches.check(soft, x87, [&] { return describe(a) + " " + describe(b); });
    }
}

TEST(SoftExtendedExactness, StoresRoundAsTheX87UnitDoes) {
    ExtendedOperands operands(3);
    Mismatches singles("binary32 store"), doubles("binary64 store");
    // Compares the stored bytes, so the sign of a zero and a not-a-number's payload count, which
    // == on float or double would miss.
    const auto same_bits = [](auto a, auto b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i = 0; i < operands_per_operation; ++i) {
        // 24 and 53 are the significand widths of binary32 and binary64, the leading bit included.
        // Each store draws its own operand because the hard rounding cases lie at different bits.
        const SoftExtended a = operands.below(4) == 0 ? operands.any() : operands.beside_binary(24);
        const SoftExtended b = operands.below(4) == 0 ? operands.any() : operands.beside_binary(53);
        singles.check(same_bits(a.to_float(), native(a).to_float()), true, [&] { return describe(a); });
        doubles.check(same_bits(b.to_double(), native(b).to_double()), true, [&] { return describe(b); });
    }
}

TEST(SoftExtendedExactness, WholeNumbersAsTheX87UnitGivesThem) {
    ExtendedOperands operands(4);
    Mismatches rounded("round_to_int64"), floors("floor"), truncs("trunc"), absolutes("abs"), negations("negation");
    for (int i = 0; i < operands_per_operation; ++i) {
        const SoftExtended a = operands.below(3) == 0 ? operands.any() : operands.near_whole();
        const X87Extended x = native(a);
        rounded.check(a.round_to_int64(), x.round_to_int64(), [&] { return describe(a); });
        // Compared as bits, so the sign of a zero result counts: truncating -0.25 must give the
        // same zero as the unit does.
        floors.check(a.floor().bits(), x.floor().bits(), [&] { return describe(a); });
        truncs.check(a.trunc().bits(), x.trunc().bits(), [&] { return describe(a); });
        absolutes.check(a.abs().bits(), x.abs().bits(), [&] { return describe(a); });
        negations.check((-a).bits(), (-x).bits(), [&] { return describe(a); });
    }
}

// Not-a-number operands: which one comes back, and quieted; the encodings the
// unit refuses: the default not-a-number, even beside a not-a-number.
TEST(SoftExtendedEncodings, NotANumberChoicesAndRefusedOperands) {
    // The top two bits, 0xC, are the integer bit and the quiet bit; the final digit is a payload
    // that shows which operand came back.
    constexpr ExtendedBits quiet5{0x7FFF, 0xC000000000000005}, quiet9{0x7FFF, 0xC000000000000009};
    constexpr ExtendedBits minus_quiet5{0xFFFF, 0xC000000000000005}, minus_quiet9{0xFFFF, 0xC000000000000009};
    // The quiet bit, bit 62, is clear here. Quieting sets it and keeps the payload, so signalling5
    // is expected back as quiet5.
    constexpr ExtendedBits signalling5{0x7FFF, 0x8000000000000005}, signalling9{0x7FFF, 0x8000000000000009};
    constexpr ExtendedBits one{0x3FFF, 0x8000000000000000}, indefinite{0xFFFF, 0xC000000000000000};
    // A nonzero exponent with the integer bit, bit 63, clear: the unit refuses such operands as
    // invalid.
    constexpr ExtendedBits unnormal{0x3FFF, 0x4000000000000000}, pseudo_zero{0x3FFF, 0};
    constexpr ExtendedBits pseudo_infinity{0x7FFF, 0}, pseudo_nan{0x7FFF, 0x4000000000000001};
    // Exponent 0 with the integer bit set. It has the value of the same significand at exponent 1,
    // which is why its product with one is expected with exponent 1.
    constexpr ExtendedBits pseudo_denormal{0x0000, 0x8000000000000001};
    const struct {
        const char* what;
        char operation;
        ExtendedBits a, b, result;
    } cases[] = {
        {"the larger significand", '+', quiet5, quiet9, quiet9},
        {"the larger significand, either order", '*', quiet9, quiet5, quiet9},
        {"its own sign", '+', quiet5, minus_quiet9, minus_quiet9},
        {"equal significands: the positive one", '/', minus_quiet5, quiet5, quiet5},
        {"subtracted, its sign kept", '-', one, minus_quiet5, minus_quiet5},
        {"a signalling one quieted", '+', signalling5, one, quiet5},
        {"a quiet one before a signalling one", '-', signalling9, quiet5, quiet5},
        {"two signalling ones", '*', signalling5, signalling9, quiet9},
        {"an unnormal, beside a not-a-number", '+', unnormal, quiet5, indefinite},
        {"a pseudo-zero divisor", '/', one, pseudo_zero, indefinite},
        {"a pseudo-infinity", '*', pseudo_infinity, one, indefinite},
        {"a pseudo-NaN", '-', one, pseudo_nan, indefinite},
        {"a pseudo-denormal, read as a normal value", '*', pseudo_denormal, one, {0x0001, 0x8000000000000001}},
    };
    for (const auto& c : cases) {
        const SoftExtended a(c.a), b(c.b);
        const X87Extended x(c.a), y(c.b);
        SoftExtended soft;
        X87Extended x87;
        switch (c.operation) {
        case '+': soft = a + b, x87 = x + y; break;
        case '-': soft = a - b, x87 = x - y; break;
        case '*': soft = a * b, x87 = x * y; break;
        // Division is the default branch, so a new case with another operation character would be
        // divided.
        default: soft = a / b, x87 = x / y;
        }
        // Both formats are held to the written result rather than to each other, so the table
        // itself is proved on the unit and a mistake common to both would still show.
        EXPECT_EQ(soft.bits(), c.result) << c.what;
        EXPECT_EQ(x87.bits(), c.result) << c.what << " (the x87 unit)";
    }
    EXPECT_EQ(SoftExtended(signalling5).floor().bits(), quiet5);
    EXPECT_EQ(SoftExtended(signalling5).trunc().bits(), quiet5);
}

// Every class of pattern against every other in every operation, bit for
// bit: canonical values, not-a-numbers and the non-canonical encodings.
TEST(SoftExtendedEncodings, EveryPatternAsTheX87UnitTakesIt) {
    // Over a million operands of each class.
    constexpr int pattern_pairs = 8'000'000;
    ExtendedOperands operands(6);
    Mismatches sums("+"), differences("-"), products("*"), quotients("/"), comparisons("comparison");
    Mismatches prepared_quotients("/ by a prepared divisor");
    Mismatches floors("floor"), truncs("trunc"), rounded("round_to_int64"), stores("stores"), signs("abs and negation");
    const auto same_bits = [](auto a, auto b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i = 0; i < pattern_pairs; ++i) {
        const SoftExtended a = operands.any_encoding();
        // Half the pairs are drawn in relation to a, the other half independently of it.
        const SoftExtended b = operands.below(2) == 0 ? operands.encoding_partner(a) : operands.any_encoding();
        const X87Extended x = native(a), y = native(b);
        const auto both = [&] { return describe(a) + " " + describe(b); };
        const auto one = [&] { return describe(a); };
        sums.check((a + b).bits(), (x + y).bits(), both);
        differences.check((a - b).bits(), (x - y).bits(), both);
        products.check((a * b).bits(), (x * y).bits(), both);
        // Zero divisors are not skipped here, so x / 0 and 0 / 0 must also match the unit.
        quotients.check((a / b).bits(), (x / y).bits(), both);
        // The divisor is prepared from whatever pattern b has, zeros, not-a-numbers and refused
        // encodings included, and must still give the plain quotient's bits.
        prepared_quotients.check((a / SoftExtended::Divisor(b)).bits(), (x / y).bits(), both);
        const int soft_order = (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4;
        const int x87_order = (x < y) | (x <= y) << 1 | (x > y) << 2 | (x >= y) << 3 | (x == y) << 4;
        comparisons.check(soft_order, x87_order, both);
        floors.check(a.floor().bits(), x.floor().bits(), one);
        truncs.check(a.trunc().bits(), x.trunc().bits(), one);
        rounded.check(a.round_to_int64(), x.round_to_int64(), one);
        // Both stores share one count, so a failure names the operand but not which width
        // differed.
        stores.check(same_bits(a.to_float(), x.to_float()) && same_bits(a.to_double(), x.to_double()), true, one);
        signs.check((-a).bits() == (-x).bits() && a.abs().bits() == x.abs().bits(), true, one);
    }
}

TEST(SoftExtendedExactness, ConversionsInAreExact) {
    Mismatches integers("from int16"), singles("from binary32"), doubles("from binary64");
    // The counter is an int because an int16 could never exceed 32767 and end the loop. All 65,536
    // values are tried.
    for (int i = -32768; i <= 32767; ++i) {
        const auto value = static_cast<std::int16_t>(i);
        integers.check(SoftExtended::from(value).bits(), X87Extended::from(value).bits(), [&] { return std::to_string(i); });
    }
    ExtendedOperands operands(5);
    for (int i = 0; i < operands_per_operation; ++i) {
        // Every pattern of bits: subnormals, infinities and not-a-numbers too.
        const auto single_bits = static_cast<std::uint32_t>(operands.below(std::uint64_t{1} << 32));
        // The bound is the largest 64-bit number, as 2^64 itself does not fit the argument.
        const std::uint64_t double_bits = operands.below(~std::uint64_t{0});
        // Reinterprets the pattern instead of converting its value: pattern 1 becomes the smallest
        // subnormal, not 1.0.
        const auto single = std::bit_cast<float>(single_bits);
        const auto binary64 = std::bit_cast<double>(double_bits);
        singles.check(SoftExtended::from(single).bits(), X87Extended::from(single).bits(), [&] { return std::to_string(single_bits); });
        // The wider exponent range turns subnormals into normal values: the smallest binary64,
        // 2^-1074, becomes exponent 16383 - 1074 = 15309 with only the integer bit set.
        doubles.check(SoftExtended::from(binary64).bits(), X87Extended::from(binary64).bits(),
                      [&] { return std::to_string(double_bits); });
    }
}

}  // namespace
}  // namespace screen
