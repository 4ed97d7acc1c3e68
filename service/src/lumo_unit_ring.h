// A bounded first-in first-out store of byte units (whole messages) with its memory taken once
// at construction: pushing copies a unit in, the oldest unit is read in place (in at most two
// pieces when it wraps) and popped when it has been written out. Not thread-safe: the owner
// guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class lumo_unit_ring {
public:
    // One unit in place: first piece, then the wrapped rest (second_len 0 when it does not wrap).
    struct unit_view {
        const uint8_t* first;
        size_t first_len;
        const uint8_t* second;
        size_t second_len;
    };

    lumo_unit_ring(size_t capacity_bytes, size_t max_units);

    // Copies a unit in. False (nothing stored) when its bytes or the unit count do not fit.
    bool push(const uint8_t* data, size_t length);
    bool empty() const { return units_ == 0; }
    size_t units() const { return units_; }
    size_t bytes() const { return used_; }
    // The oldest unit; call only when not empty. Stays valid until it is popped, whatever is
    // pushed meanwhile.
    unit_view front() const;
    void pop();

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> lengths_;
    size_t head_ = 0;  // byte offset of the oldest unit
    size_t used_ = 0;  // bytes held
    size_t first_unit_ = 0;
    size_t units_ = 0;
};
