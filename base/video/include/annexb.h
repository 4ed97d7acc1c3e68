// Annex-B byte-stream helpers: pure functions over byte buffers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lumo_video {

// NAL unit types the library looks at.
constexpr uint8_t kNalTypeSlice = 1;
constexpr uint8_t kNalTypeIdr = 5;
constexpr uint8_t kNalTypeSei = 6;
constexpr uint8_t kNalTypeSps = 7;
constexpr uint8_t kNalTypePps = 8;

// The NAL units of an Annex-B stream (3- or 4-byte start codes), each without its start code and
// without trailing zero bytes that belong to the next start code. Bytes before the first start
// code are ignored; empty units are skipped.
std::vector<std::span<const uint8_t>> split_annexb(std::span<const uint8_t> stream);

// The type of a NAL unit (low five bits of its header byte); 0 for an empty unit.
inline uint8_t nal_type(std::span<const uint8_t> nal) {
    return nal.empty() ? 0 : nal[0] & 0x1f;
}

}  // namespace lumo_video
