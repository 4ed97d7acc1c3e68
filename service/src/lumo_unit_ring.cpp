/*
 * Holds unit bytes in one circular byte buffer and their lengths in a parallel circular array.
 * push appends at head_ plus used_ and records the length at first_unit_ plus units_. pop advances
 * both heads by one unit, so the two arrays stay in step.
 */
#include "lumo_unit_ring.h"

#include <algorithm>
#include <cstring>

lumo_unit_ring::lumo_unit_ring(size_t capacity_bytes, size_t max_units)
    : bytes_(capacity_bytes), lengths_(max_units) {}

bool lumo_unit_ring::push(const uint8_t* data, size_t length) {
    const size_t capacity = bytes_.size();
    // Refuses empty units, units longer than the free bytes, and any push once every length slot
    // is taken.
    if (length == 0 || length > capacity - used_ || units_ == lengths_.size())
        return false;
    // Example: capacity 10, head_ 6 and used_ 3 give tail 9; a 4-byte unit then puts 1 byte at 9
    // and the other 3 at 0..2.
    const size_t tail = (head_ + used_) % capacity;
    const size_t first_len = std::min(length, capacity - tail);
    std::memcpy(bytes_.data() + tail, data, first_len);
    // For a unit that does not wrap, this copies zero bytes.
    std::memcpy(bytes_.data(), data + first_len, length - first_len);
    lengths_[(first_unit_ + units_) % lengths_.size()] = length;
    used_ += length;
    ++units_;
    return true;
}

lumo_unit_ring::unit_view lumo_unit_ring::front() const {
    const size_t length = lengths_[first_unit_];
    const size_t first_len = std::min(length, bytes_.size() - head_);
    return {bytes_.data() + head_, first_len, bytes_.data(), length - first_len};
}

void lumo_unit_ring::pop() {
    if (units_ == 0)
        return;
    const size_t length = lengths_[first_unit_];
    // The head moves by exactly the popped length, wrapping like push did, so it lands on the next
    // unit's first byte.
    head_ = (head_ + length) % bytes_.size();
    used_ -= length;
    first_unit_ = (first_unit_ + 1) % lengths_.size();
    --units_;
}
