/*
 * Runs the pre-stream thread. Each frame popped from the input queue can pass its voice through
 * the preprocess chain and can copy that voice to the voice queue. The frame then has its music
 * delayed and is pushed in order to the output. A frame that is dropped skips all later steps, so
 * its music never enters the delay cache.
 */
#include "preprocess_stream.h"

#include <cstring>

#include "lumo_log.h"
#include "preprocess_chain.h"

namespace MFX::Audio {

namespace {

// Runs the suppression chain on the voice part; false (logged) when the frame must be dropped.
bool suppress_noise(PreprocessChain& chain, PcmBlock& voice) {
    const int16_t* output = nullptr;
    int output_count = 0;
    // The chain hands back a pointer to its output and a sample count; every failing result drops
    // the frame.
    switch (chain.process(voice.samples(), voice.sample_count(), &output, &output_count)) {
        case PreprocessChain::Result::ok:
            break;
        case PreprocessChain::Result::down_resample_failed:
            debug_info("PreprocessStream voice resample err.\n");
            return false;
        case PreprocessChain::Result::suppress_failed:
            debug_info("PreprocessStream agc ans err.\n");
            return false;
        case PreprocessChain::Result::up_resample_failed:
            debug_info("PreprocessStream ans voice resample err.\n");
            return false;
    }
    // Output longer than one payload also drops the frame, but without a log line.
    if (output_count > kBlockPayloadSamples)
        return false;
    std::memcpy(voice.payload, output, output_count * sizeof(int16_t));
    // 16-bit samples, so 160 samples give 320 bytes.
    voice.length_bytes = output_count * 2;
    return true;
}

}  // namespace

PreprocessStream::PreprocessStream(BlockQueue<CaptureFrame>& input,
                                   BlockQueue<CaptureFrame>& output,
                                   BlockQueue<PcmBlock>& voice_output)
    : MFX::Stream("pre-stream"), input_(input), output_(output), voice_output_(voice_output) {}

PreprocessStream::~PreprocessStream() {
    stop();
}

void PreprocessStream::init(int interval_ms, int sample_rate_hz) {
    interval_ms_ = interval_ms;
    sample_rate_hz_ = sample_rate_hz;
    initialised_ = true;
}

void PreprocessStream::stop() {
    set_stopped();
    // Frames still queued are discarded, wait() is woken, and a push_in_order blocked on a full
    // output is released, so join() can return.
    input_.clear();
    input_.wake();
    output_.wake_producer();
    join();
}

int PreprocessStream::run() {
    if (!initialised_) {
        debug_info("init preprocess stream. first.\n");
        return -1;
    }
    // The chain lives for one run only, so rate and interval from init() take effect at the next
    // start.
    PreprocessChain chain(sample_rate_hz_, interval_ms_, noise_reduction_);
    // Emptied so no music held from an earlier run comes out late.
    music_cache_list_.clear();
    while (!is_stopped()) {
        // A failed wait or pop, as after a stop wake-up, only returns to the stop check.
        if (!input_.wait(LUMO_INFINITE) || !input_.pop(frame_))
            continue;
        if (noise_reduction_ && !suppress_noise(chain, frame_.voice))
            continue;
        // The voice is pushed after suppression, so the detached voice is the processed one.
        if (voice_detach_)
            voice_output_.push(frame_.voice);
        music_cache_list_.apply(frame_.music, music_cache_);
        push_in_order(output_, frame_);
    }
    return 0;
}

}  // namespace MFX::Audio
