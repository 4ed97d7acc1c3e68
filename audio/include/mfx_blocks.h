// Fixed-size records that travel between the audio engine's threads.
//
// Every record is copied by value from stage to stage; none owns heap memory. Payloads are
// interleaved 16-bit little-endian PCM, or AAC bytes in the AAC output blocks. A copy carries only
// the used bytes of a payload (a 20 ms block uses well under half of it); the bytes past
// length_bytes are undefined in every block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace MFX {

// Bytes in the payload of every block: one sample interval must fit into it.
constexpr int32_t kBlockPayloadBytes = 4096;
// 16-bit samples that fit into one payload.
constexpr int32_t kBlockPayloadSamples = kBlockPayloadBytes / 2;

// Copies the first length_bytes of a payload (clamped to the payload size) and returns the
// length copied.
inline int32_t copy_payload(uint8_t* to, const uint8_t* from, int32_t length_bytes) {
    const int32_t used = std::clamp(length_bytes, 0, kBlockPayloadBytes);
    std::memcpy(to, from, static_cast<size_t>(used));
    return used;
}

// One block of PCM (voice).
struct PcmBlock {
    int32_t length_bytes = 0;  // 0 to kBlockPayloadBytes
    alignas(8) uint8_t payload[kBlockPayloadBytes];

    PcmBlock() = default;
    PcmBlock(const PcmBlock& other) { *this = other; }
    PcmBlock& operator=(const PcmBlock& other) {
        if (this != &other)
            length_bytes = copy_payload(payload, other.payload, other.length_bytes);
        return *this;
    }

    int16_t* samples() { return reinterpret_cast<int16_t*>(payload); }
    const int16_t* samples() const { return reinterpret_cast<const int16_t*>(payload); }
    int32_t sample_count() const { return length_bytes / 2; }
};

// One block with a flag and a position. Music and mixed blocks: flag 1 when music was present,
// position = music playing position in ms. Effect blocks: flag 1 when the block carries effect
// data. AAC blocks: the music flag and position of the mix they were encoded from.
struct StampedBlock {
    int32_t length_bytes = 0;
    alignas(8) uint8_t payload[kBlockPayloadBytes];
    uint32_t flag = 0;
    uint32_t position_ms = 0;

    StampedBlock() = default;
    StampedBlock(const StampedBlock& other) { *this = other; }
    StampedBlock& operator=(const StampedBlock& other) {
        if (this != &other) {
            length_bytes = copy_payload(payload, other.payload, other.length_bytes);
            flag = other.flag;
            position_ms = other.position_ms;
        }
        return *this;
    }

    int16_t* samples() { return reinterpret_cast<int16_t*>(payload); }
    const int16_t* samples() const { return reinterpret_cast<const int16_t*>(payload); }
    int32_t sample_count() const { return length_bytes / 2; }
};

// One sample interval of everything the capture stream gathered: the voice block, the music
// samples read for it and one block of the current sound effect.
struct CaptureFrame {
    PcmBlock voice;
    StampedBlock music;
    StampedBlock effect;
};

}  // namespace MFX
