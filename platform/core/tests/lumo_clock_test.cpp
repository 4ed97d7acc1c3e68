/*
 * Checks the millisecond clock. The 32-bit lumo_time_ms follows the low bits of lumo_time_ms64,
 * and lumo_elapsed_ms stays right across the 2^32 wrap. lumo_clock_set_offset_ms shifts the clock
 * next to the wrap, and TearDown resets it to 0 so later tests see the real clock.
 */
#include "lumo_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class PlatformClock : public ::testing::Test {
protected:
    void TearDown() override { lumo_clock_set_offset_ms(0); }
};

TEST_F(PlatformClock, AdvancesInMilliseconds) {
    const uint32_t before = lumo_time_ms();
    std::this_thread::sleep_for(50ms);
    const uint32_t elapsed = lumo_elapsed_ms(before, lumo_time_ms());
    EXPECT_GE(elapsed, 49u);
    EXPECT_LT(elapsed, 5000u);
}

TEST_F(PlatformClock, NarrowClockIsLowBitsOfWideClock) {
    for (int i = 0; i < 100; ++i) {
        const uint64_t wide = lumo_time_ms64();
        const uint32_t narrow = lumo_time_ms();
        // The two readings may straddle a millisecond boundary, never more on a sane machine.
        EXPECT_LE(static_cast<uint32_t>(narrow - static_cast<uint32_t>(wide)), 1000u);
    }
}

TEST_F(PlatformClock, NarrowClockWrapsAtTwoToThe32AndElapsedStaysRight) {
    const uint64_t now = lumo_time_ms64();
    // Put the clock 30 ms before the wrap.
    lumo_clock_set_offset_ms((uint64_t{1} << 32) - (now % (uint64_t{1} << 32)) - 30);
    const uint32_t before = lumo_time_ms();
    EXPECT_GT(before, 0xFFFFFF00u);
    std::this_thread::sleep_for(80ms);
    const uint32_t after = lumo_time_ms();
    EXPECT_LT(after, before) << "the 32-bit clock wrapped";
    const uint32_t elapsed = lumo_elapsed_ms(before, after);
    EXPECT_GE(elapsed, 79u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_GE(lumo_time_ms64(), uint64_t{1} << 32) << "the wide clock does not wrap";
}

TEST(PlatformClockElapsed, IsUnsignedDifferenceAcrossTheWrap) {
    // 0x100 ms up to the wrap plus 0x100 after it gives 0x200.
    EXPECT_EQ(lumo_elapsed_ms(0xFFFFFF00u, 0x100u), 0x200u);
    EXPECT_EQ(lumo_elapsed_ms(1000u, 1500u), 500u);
    EXPECT_EQ(lumo_elapsed_ms(7u, 7u), 0u);
}

}  // namespace
