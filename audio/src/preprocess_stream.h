// The second pipeline thread ("pre-stream"): optional noise suppression of the voice, the voice
// output queue, the music delay, and the hand-over to the mixed stream.
#pragma once

#include <atomic>

#include "mfx_block_queue.h"
#include "mfx_blocks.h"
#include "mfx_frame.h"
#include "music_delay_cache.h"

namespace MFX::Audio {

class PreprocessStream : public MFX::Stream {
public:
    PreprocessStream(BlockQueue<CaptureFrame>& input, BlockQueue<CaptureFrame>& output,
                     BlockQueue<PcmBlock>& voice_output);
    ~PreprocessStream() override;

    // Called by the engine's open before start; marks the stream initialised. The suppressor
    // works at its own processing rate (16000 Hz).
    void init(int interval_ms, int sample_rate_hz);
    // Sets the stop flag, clears the input queue and wakes the thread, then joins it.
    void stop() override;
    int run() override;

    // Read by the thread once per frame, without locking. The noise reduction switch at thread
    // start decides whether the suppressor runs; while off the whole stage is bypassed.
    void set_noise_reduction(bool enable) { noise_reduction_ = enable; }
    bool noise_reduction() const { return noise_reduction_; }
    void set_voice_detach(bool detach) { voice_detach_ = detach; }
    bool voice_detach() const { return voice_detach_; }
    void set_music_cache(uint16_t count) { music_cache_ = count; }
    uint16_t music_cache() const { return music_cache_; }

private:
    BlockQueue<CaptureFrame>& input_;
    BlockQueue<CaptureFrame>& output_;
    BlockQueue<PcmBlock>& voice_output_;
    std::atomic<bool> initialised_{false};
    int interval_ms_ = 0;
    int sample_rate_hz_ = 0;
    std::atomic<bool> noise_reduction_{false};
    std::atomic<bool> voice_detach_{false};
    std::atomic<uint16_t> music_cache_{0};
    MusicDelayCache music_cache_list_;
    CaptureFrame frame_;
};

}  // namespace MFX::Audio
