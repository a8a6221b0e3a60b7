// The multi-word arithmetic of the sine where the sine's own tests do not
// reach it on this host: the product from 32-bit halves that WebAssembly
// uses.
#include "screen/numeric/fixed_words.h"

#include <gtest/gtest.h>

#include <random>

namespace screen::fixed_words {
namespace {

TEST(FixedWords, ProductByHalvesIsTheFullProduct) {
    const std::uint64_t edges[] = {0, 1, 0xFFFFFFFF, 0x100000000, 0xFFFFFFFFFFFFFFFF, 0x8000000000000000,
                                   0xFFFFFFFF00000000, 0x00000000FFFFFFFF, 0x7FFFFFFFFFFFFFFF};
    for (std::uint64_t a : edges) {
        for (std::uint64_t b : edges) EXPECT_TRUE(product_by_halves(a, b) == static_cast<Wide>(a) * b) << a << " " << b;
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 100'000; ++i) {
        const std::uint64_t a = random(), b = random() >> (random() % 64);
        ASSERT_TRUE(product_by_halves(a, b) == static_cast<Wide>(a) * b) << a << " " << b;
    }
}

}  // namespace
}  // namespace screen::fixed_words
