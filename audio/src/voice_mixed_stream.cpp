/*
 * Runs the mixing thread: each capture frame popped from the input queue is mixed by VoiceMixer
 * into one reused stamped block. That block is copied to the mixed-voice output queue when
 * detaching is on, and always handed on to the encoder queue in order. init must run before the
 * thread starts, or run returns -1 at once.
 */
#include "voice_mixed_stream.h"

#include "lumo_log.h"

namespace MFX::Audio {

VoiceMixedStream::VoiceMixedStream(BlockQueue<CaptureFrame>& input,
                                   BlockQueue<StampedBlock>& encoder_queue,
                                   BlockQueue<StampedBlock>& mixed_voice_output)
    : MFX::Stream("mix-stream"),
      input_(input),
      encoder_queue_(encoder_queue),
      mixed_voice_output_(mixed_voice_output) {}

VoiceMixedStream::~VoiceMixedStream() {
    stop();
}

void VoiceMixedStream::init() {
    initialised_ = true;
}

void VoiceMixedStream::stop() {
    set_stopped();
    input_.clear();
    input_.wake();
    // Setting the stop flag first and then waking both queues lets a blocked wait or hand-over
    // return, so the loop sees the flag and join can finish.
    encoder_queue_.wake_producer();
    join();
}

bool VoiceMixedStream::mix_frame(const CaptureFrame& frame, StampedBlock& mixed) {
    const int32_t count =
        VoiceMixer::mix_frame({frame.voice.samples(), frame.voice.sample_count()},
                              {frame.music.samples(), frame.music.sample_count()},
                              {frame.effect.samples(), frame.effect.sample_count()},
                              mixed.samples(), kBlockPayloadSamples);
    if (count < 1)
        return false;
    // Two bytes per 16-bit sample: 882 mixed samples give 1764 bytes.
    mixed.length_bytes = count * 2;
    mixed.flag = frame.music.flag;
    mixed.position_ms = frame.music.position_ms;
    return true;
}

int VoiceMixedStream::run() {
    if (!initialised_) {
        debug_info("init voice mixed stream. first.\n");
        return -1;
    }
    while (!is_stopped()) {
        // A wake with nothing queued makes pop fail, so the loop goes round and checks the stop
        // flag again.
        if (!input_.wait(LUMO_INFINITE) || !input_.pop(frame_))
            continue;
        if (!mix_frame(frame_, mixed_))
            continue;
        if (mixed_voice_detach_)
            mixed_voice_output_.push(mixed_);
        push_in_order(encoder_queue_, mixed_);
    }
    return 0;
}

}  // namespace MFX::Audio
