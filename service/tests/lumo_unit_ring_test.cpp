/*
 * Tests a ring that stores byte units whole: push copies a unit in or refuses it, front hands out
 * the oldest unit as up to two pieces (the second holding what runs past the end of the storage),
 * and pop drops it. The tests check first-in first-out order over repeated wrapping, refusal when
 * bytes, unit slots or the unit's own size run out, and that a view of the oldest unit stays
 * intact while newer units are pushed.
 */
#include "lumo_unit_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Glues the two pieces of a view back together, so a unit split over the end compares equal to the
// bytes that were pushed.
std::vector<uint8_t> joined(const lumo_unit_ring::unit_view& unit) {
    std::vector<uint8_t> out(unit.first, unit.first + unit.first_len);
    out.insert(out.end(), unit.second, unit.second + unit.second_len);
    return out;
}

std::vector<uint8_t> unit_of(size_t length, uint8_t value) {
    return std::vector<uint8_t>(length, value);
}

}  // namespace

// Each round pushes 4 + 3 = 7 bytes into a 10-byte ring. A ring that keeps advancing its write
// position across rounds must split units over the end in later rounds. Round-dependent fill
// values keep a stale unit from passing as a current one.
TEST(UnitRing, UnitsComeOutWholeAndInOrderAcrossTheWrap) {
    lumo_unit_ring ring(10, 8);
    for (uint8_t round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        const auto a = unit_of(4, round);
        const auto b = unit_of(3, static_cast<uint8_t>(round + 100));
        ASSERT_TRUE(ring.push(a.data(), a.size()));
        ASSERT_TRUE(ring.push(b.data(), b.size()));
        EXPECT_EQ(a, joined(ring.front()));
        ring.pop();
        EXPECT_EQ(b, joined(ring.front()));
        ring.pop();
        EXPECT_TRUE(ring.empty());
    }
}

// Three limits, each hit while the held units stay put: 4 + 4 = 8 bytes leave 2, too few for 3;
// two units fill max_units 2 although 98 bytes are free; 11 bytes exceed a 10-byte ring even when
// it is empty.
TEST(UnitRing, FullRingRefusesAndKeepsWhatItHolds) {
    const struct {
        const char* what;
        size_t capacity;
        size_t max_units;
        std::vector<size_t> lengths;
        size_t refused_length;
    } cases[] = {
        {"bytes", 10, 8, {4, 4}, 3},
        {"units", 100, 2, {1, 1}, 1},
        {"larger than the ring", 10, 8, {}, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lumo_unit_ring ring(c.capacity, c.max_units);
        uint8_t value = 1;
        for (size_t length : c.lengths) {
            const auto unit = unit_of(length, value++);
            ASSERT_TRUE(ring.push(unit.data(), unit.size()));
        }
        const auto refused = unit_of(c.refused_length, 0xEE);
        EXPECT_FALSE(ring.push(refused.data(), refused.size()));
        // A refused push must leave the unit count unchanged, and the oldest unit (fill value 1)
        // must still be at the front.
        EXPECT_EQ(c.lengths.size(), ring.units());
        if (!c.lengths.empty()) {
            EXPECT_EQ(unit_of(c.lengths[0], 1), joined(ring.front()));
        }
    }
}

TEST(UnitRing, OldestUnitStaysInPlaceWhileNewOnesArrive) {
    // 5 + 7 = 12 bytes fill the ring exactly, so the second push uses every free byte without
    // touching the first unit's bytes, which the view still points at.
    lumo_unit_ring ring(12, 8);
    const auto first = unit_of(5, 7);
    ASSERT_TRUE(ring.push(first.data(), first.size()));
    const lumo_unit_ring::unit_view view = ring.front();
    const auto second = unit_of(7, 9);
    ASSERT_TRUE(ring.push(second.data(), second.size()));
    EXPECT_EQ(first, joined(view));
}
