#include "screen/numeric/x87_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace screen {
namespace {

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

// 1/3 as the unit computes it under the thread's control word: its 64-bit
// significand ends in ...AAAB at 64-bit precision, in ...A800 at 53-bit.
std::uint64_t third_significand() {
    volatile long double one = 1.0L;
    volatile long double three = 3.0L;
    const long double third = one / three;
    std::uint64_t significand = 0;
    std::memcpy(&significand, &third, sizeof significand);
    return significand;
}

TEST(X87Control, RestoresExtendedPrecisionAfterALowerOne) {
    std::thread([] {
        set_x87_control_word(0x027F);  // 53-bit precision, as some threads start
        EXPECT_EQ(third_significand(), 0xAAAAAAAAAAAAA800u);
        std::string reason;
        EXPECT_TRUE(use_x87_extended_precision(reason)) << reason;
        EXPECT_EQ(x87_control_word() & 0x1F3F, x87_extended_control_word & 0x1F3F);
        EXPECT_EQ(third_significand(), 0xAAAAAAAAAAAAAAABu);
    }).join();
}

TEST(X87Control, RestoresRoundingToNearest) {
    std::thread([] {
        set_x87_control_word(0x0F7F);  // rounding toward zero
        EXPECT_EQ(third_significand(), 0xAAAAAAAAAAAAAAAAu);
        std::string reason;
        EXPECT_TRUE(use_x87_extended_precision(reason)) << reason;
        EXPECT_EQ(third_significand(), 0xAAAAAAAAAAAAAAABu);
    }).join();
}

#else

TEST(X87Control, NothingToSetWithoutAnX87Unit) {
    std::string reason;
    EXPECT_TRUE(use_x87_extended_precision(reason));
    EXPECT_EQ(x87_control_word(), 0);
}

#endif

}  // namespace
}  // namespace screen
