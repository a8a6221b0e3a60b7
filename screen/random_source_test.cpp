/*
 * Pins the generator to an exact sequence: its first six steps, then a whole period of 2^24 steps,
 * and last the one instance the process shares. Both state and value are compared exactly, with no
 * tolerance.
 */
#include "vga_demos/random_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vga_demos/real.h"

namespace screen {
namespace {

TEST(RandomSource, FirstValuesFromTheInitialState) {
    // Each value is the state after the step over 2^24: 11837123 / 16777216 = 0.7055475....
    const std::pair<std::uint32_t, float> steps[] = {
        {11837123, 0.705547511577606201171875F}, {8949370, 0.53342401981353759765625F},
        {9722709, 0.579518616199493408203125F},  {4858052, 0.2895624637603759765625F},
        {5065847, 0.301948010921478271484375F},  {12997982, 0.77474009990692138671875F},
    };
    RandomSource source;
    EXPECT_EQ(source.random_state(), 327680U);
    for (const auto& [state, value] : steps) {
        EXPECT_EQ(source.next(), value);
        EXPECT_EQ(source.random_state(), state);
    }
}

// One whole period: every state comes once, each value is exactly k / 2^24
// of its state, the extremes 0 and 1 - 2^-24 included, and the walk ends
// where it began.
TEST(RandomSource, RunsThroughEveryStateOnceWithExactValues) {
    RandomSource source;
    std::vector<bool> seen(std::size_t{1} << 24);
    bool zero_seen = false, top_seen = false;
    for (std::uint32_t step = 0; step < (1U << 24); ++step) {
        const float value = source.next();
        const std::uint32_t state = source.random_state();
        ASSERT_FALSE(seen[state]) << "state " << state << " repeats at step " << step;
        seen[state] = true;
        ASSERT_EQ(value, std::ldexp(static_cast<float>(state), -24)) << "state " << state;
        if (state == 0) {
            zero_seen = true;
            EXPECT_EQ(value, 0.0F);
            EXPECT_FALSE(std::signbit(value));
            // From state 0 the multiplier contributes nothing, so the next state is the increment
            // modulo 2^24. This extra draw is part of the period: it is marked as seen and counted
            // in step.
            source.next();
            ASSERT_EQ(source.random_state(), 12820163U);
            ASSERT_FALSE(seen[source.random_state()]);
            seen[source.random_state()] = true;
            ++step;
        } else if (state == 16777215) {
            top_seen = true;
            EXPECT_EQ(value, 0.999999940395355224609375F);
            // 640 times the top value is about 639.99996, which rounds to 640: scaling and
            // rounding can reach the bound itself.
            EXPECT_EQ(round_int(Real(value) * Real(640)), 640);
        }
    }
    EXPECT_TRUE(zero_seen);
    EXPECT_TRUE(top_seen);
    EXPECT_EQ(source.random_state(), RandomSource::initial_state);
}

// Holds only while nothing else in the test process has drawn from the shared generator; the other
// tests here use sources of their own.
TEST(RandomSource, TheProcessGeneratorStartsInTheInitialState) {
    RandomSource& source = process_random_source();
    EXPECT_EQ(&source, &process_random_source());
    EXPECT_EQ(source.random_state(), RandomSource::initial_state);
}

}  // namespace
}  // namespace screen
