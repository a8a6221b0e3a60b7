// The software format's results over fixed streams of operands, folded into
// one digest per operation, beside the digests of the x87 unit's results
// over the same streams: for hosts without the unit, where the two formats
// cannot be compared directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vga_demos/detail/soft_extended.h"
#include "screen/testing/extended_operands.h"

namespace screen::testing {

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

// The canonical stream: hard cases of rounding among finite values. The
// pattern stream: every class of 80-bit pattern (see Encoding), without
// sines, whose x87 form is the software format's own.
enum class OperandStream { canonical, every_pattern };

template <typename Format>
Digests digests_of_stream(OperandStream stream) {
    constexpr int operand_pairs = 200'000;
    const bool canonical = stream == OperandStream::canonical;
    ExtendedOperands operands(canonical ? 2024 : 2025);
    Digests d;
    for (int i = 0; i < operand_pairs; ++i) {
        const SoftExtended soft_a = canonical ? operands.any() : operands.any_encoding();
        const SoftExtended soft_b = canonical ? operands.partner(soft_a) : operands.encoding_partner(soft_a);
        const Format a(soft_a.bits()), b(soft_b.bits());
        d.sum.add((a + b).bits());
        d.difference.add((a - b).bits());
        d.product.add((a * b).bits());
        if (!canonical || !b.is_zero()) d.quotient.add((a / b).bits());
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
        if (canonical && i % 20 == 0) {
            d.sines.add(a.sine().bits());
            d.sines.add(a.cosine().bits());
        }
    }
    return d;
}

struct DigestCase {
    std::string operation;
    std::uint64_t digest, x87_digest;
};

// The x87 digests: digests_of_stream<X87Extended>(stream) on an x86-64 host.
inline std::vector<DigestCase> soft_digests_against_x87(OperandStream stream) {
    const Digests soft = digests_of_stream<SoftExtended>(stream);
    if (stream == OperandStream::canonical) {
        return {
            {"+", soft.sum.value(), 0x4A146D5A55B77DEB},
            {"-", soft.difference.value(), 0xE24C9FD807E7B8A8},
            {"*", soft.product.value(), 0xA5B2B0837C98E893},
            {"/", soft.quotient.value(), 0xC5C888B7F08F4FA8},
            {"comparisons", soft.order.value(), 0xC35E21DEBAB49D98},
            {"whole numbers", soft.whole.value(), 0x7C06844B34FD8725},
            {"stores", soft.stores.value(), 0xB3BA5DD9B2945949},
            {"sine and cosine", soft.sines.value(), 0xEB4426AE59F52EA7},
        };
    }
    return {
        {"+ of every pattern", soft.sum.value(), 0xFA235925A8280020},
        {"- of every pattern", soft.difference.value(), 0x08AE6601852B8016},
        {"* of every pattern", soft.product.value(), 0x0133ACC96BDBCE90},
        {"/ of every pattern", soft.quotient.value(), 0x9CAEB04226E89DEB},
        {"comparisons of every pattern", soft.order.value(), 0x4010EDCF98053345},
        {"whole numbers of every pattern", soft.whole.value(), 0x37A9472BBC7D5A4B},
        {"stores of every pattern", soft.stores.value(), 0x18ADB306BC8F738B},
    };
}

}  // namespace screen::testing
