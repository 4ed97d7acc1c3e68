// Fixed-size records that travel between the audio engine's threads.
//
// Every record is copied by value from stage to stage; none owns heap memory. Payloads are
// interleaved 16-bit little-endian PCM, or AAC bytes in the AAC output blocks.
#pragma once

#include <cstdint>

namespace MFX {

// Bytes in the payload of every block: one sample interval must fit into it.
constexpr int32_t kBlockPayloadBytes = 4096;
// 16-bit samples that fit into one payload.
constexpr int32_t kBlockPayloadSamples = kBlockPayloadBytes / 2;

// One block of PCM (voice).
struct PcmBlock {
    int32_t length_bytes = 0;  // 0 to kBlockPayloadBytes
    alignas(8) uint8_t payload[kBlockPayloadBytes];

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
