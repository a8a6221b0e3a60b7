// The software format's results over a fixed stream of hard-case operands,
// folded into one digest per operation and compared with the digests of the
// x87 unit's results over the same stream. Where the unit exists another
// test compares the two formats directly; on every other host (64-bit ARM,
// WebAssembly) this one shows that the software format gives the same bits
// there as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "screen/numeric/soft_extended.h"
#include "screen/testing/extended_operands.h"

namespace screen {
namespace {

constexpr int operand_pairs = 200'000;

// FNV-1a over 64-bit words.
class Digest {
public:
    void add(std::uint64_t word) { value_ = (value_ ^ word) * 0x100000001B3; }
    void add(const ExtendedBits& bits) {
        add(bits.significand);
        add(bits.sign_exponent);
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325;
};

struct Digests {
    Digest sum, difference, product, quotient, order, whole, stores, sines;
};

template <typename Format>
Digests digests_of_stream() {
    testing::ExtendedOperands operands(2024);
    Digests d;
    for (int i = 0; i < operand_pairs; ++i) {
        const SoftExtended soft_a = operands.any();
        const SoftExtended soft_b = operands.partner(soft_a);
        const Format a(soft_a.bits()), b(soft_b.bits());
        d.sum.add((a + b).bits());
        d.difference.add((a - b).bits());
        d.product.add((a * b).bits());
        if (!b.is_zero()) d.quotient.add((a / b).bits());
        d.order.add(static_cast<std::uint64_t>((a < b) | (a == b) << 1 | (a <= b) << 2));
        d.whole.add(static_cast<std::uint64_t>(a.round_to_int64()));
        d.whole.add(a.floor().bits());
        d.whole.add(a.trunc().bits());
        const float single = a.to_float();
        const double binary64 = b.to_double();
        std::uint32_t single_bits;
        std::uint64_t binary64_bits;
        std::memcpy(&single_bits, &single, sizeof single);
        std::memcpy(&binary64_bits, &binary64, sizeof binary64);
        d.stores.add(single_bits);
        d.stores.add(binary64_bits);
        if (i % 20 == 0) {
            d.sines.add(a.sine().bits());
            d.sines.add(a.cosine().bits());
        }
    }
    return d;
}

TEST(SoftExtendedDigest, GivesTheX87UnitsBitsOnEveryHost) {
    // The x87 digests: digests_of_stream<X87Extended>() on an x86-64 host.
    const Digests soft = digests_of_stream<SoftExtended>();
    const struct {
        const char* operation;
        std::uint64_t digest, x87_digest;
    } cases[] = {
        {"+", soft.sum.value(), 0x4A146D5A55B77DEB},
        {"-", soft.difference.value(), 0xE24C9FD807E7B8A8},
        {"*", soft.product.value(), 0xA5B2B0837C98E893},
        {"/", soft.quotient.value(), 0xC5C888B7F08F4FA8},
        {"comparisons", soft.order.value(), 0xC35E21DEBAB49D98},
        {"whole numbers", soft.whole.value(), 0x7C06844B34FD8725},
        {"stores", soft.stores.value(), 0xB3BA5DD9B2945949},
        {"sine and cosine", soft.sines.value(), 0xEB4426AE59F52EA7},
    };
    for (const auto& c : cases) EXPECT_EQ(c.digest, c.x87_digest) << c.operation << std::hex << " digest " << c.digest;
}

}  // namespace
}  // namespace screen
