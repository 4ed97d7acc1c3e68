// Time stamps of the AAC frames handed out by mfx_audio_stream_wait_one_aac_stream.
#pragma once

#include <cstdint>

namespace MFX::Audio {

// The first frame is stamped with the system millisecond tick at which it is taken; each later
// frame one frame duration after the previous one, whenever it is taken. The clock goes back to
// the tick only when a stamp lands exactly 600000 ms after the base. Used by the AAC consumer
// thread only.
class AacClock {
public:
    static constexpr int64_t kResyncAfterMs = 600000;

    // The stamp (low 32 bits of the truncated clock) of the next frame.
    uint32_t next(uint32_t tick_ms, double frame_duration_ms) {
        if (base_ms_ == 0 || static_cast<int64_t>(clock_ms_) - base_ms_ == kResyncAfterMs) {
            base_ms_ = tick_ms;
            clock_ms_ = tick_ms;
        } else {
            clock_ms_ += frame_duration_ms;
        }
        return static_cast<uint32_t>(static_cast<int64_t>(clock_ms_));
    }

private:
    uint32_t base_ms_ = 0;
    double clock_ms_ = 0.0;
};

// The system millisecond tick: the monotonic clock in ms, wrapping at 2^32.
uint32_t system_tick_ms();

}  // namespace MFX::Audio
