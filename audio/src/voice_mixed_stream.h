// The third pipeline thread ("mix-stream"): mixes voice, music and effect of each frame and hands
// the mix to the AAC stream and, when detached, to the mixed-voice output queue.
#pragma once

#include <atomic>

#include "mfx_block_queue.h"
#include "mfx_blocks.h"
#include "mfx_frame.h"
#include "voice_mixer.h"

namespace MFX::Audio {

class VoiceMixedStream : public MFX::Stream {
public:
    VoiceMixedStream(BlockQueue<CaptureFrame>& input, BlockQueue<StampedBlock>& encoder_queue,
                     BlockQueue<StampedBlock>& mixed_voice_output);
    ~VoiceMixedStream() override;

    // Called by the engine's open before start; marks the stream initialised.
    void init();
    // Sets the stop flag, clears the input queue and wakes the thread, then joins it.
    void stop() override;
    int run() override;

    void set_echo_cancellation(bool enable) { echo_cancellation_ = enable; }
    bool echo_cancellation() const { return echo_cancellation_; }
    void set_mixed_voice_detach(bool detach) { mixed_voice_detach_ = detach; }
    bool mixed_voice_detach() const { return mixed_voice_detach_; }

    // Mixes one frame into `mixed` (music flag and position copied); false when the mix has no
    // sample and the frame is skipped.
    static bool mix_frame(const CaptureFrame& frame, StampedBlock& mixed);

private:
    BlockQueue<CaptureFrame>& input_;
    BlockQueue<StampedBlock>& encoder_queue_;
    BlockQueue<StampedBlock>& mixed_voice_output_;
    std::atomic<bool> initialised_{false};
    std::atomic<bool> echo_cancellation_{false};
    std::atomic<bool> mixed_voice_detach_{false};
    CaptureFrame frame_;
    StampedBlock mixed_;
};

}  // namespace MFX::Audio
