// The voice noise-suppression stage of the preprocess stream, as one call per captured block:
// resample down to the processing rate, dither + high-pass + noise suppression, resample back.
#pragma once

#include <cstdint>
#include <memory>

#include "agc_module.h"
#include "linear_resampler.h"

namespace MFX::Audio {
class BandLimitFilter;
}

namespace MFX::Audio {

// Built on the preprocess thread when it starts and used only by that thread; allocates
// everything in the constructor, nothing per block.
class PreprocessChain {
public:
    // The processing rate of the suppressor.
    static constexpr int kProcessingRateHz = 16000;
    // The suppression level the stream runs at (floor -15.02 dB).
    static constexpr int kSuppressionLevel = 2;

    enum class Result {
        ok,
        down_resample_failed,  // log "PreprocessStream voice resample err.\n" and drop the frame
        suppress_failed,       // log "PreprocessStream agc ans err.\n" and drop the frame
        up_resample_failed,    // log "PreprocessStream ans voice resample err.\n" and drop
    };

    // sample_rate_hz: capture rate of the voice; suppression_enabled: the noise reduction switch
    // at the moment the thread starts (when false the chain still resamples, dithers and
    // high-passes, but does not suppress).
    PreprocessChain(int sample_rate_hz, int interval_ms, bool suppression_enabled);
    ~PreprocessChain();

    // Processes one voice block of `sample_count` mono samples at the capture rate. On ok,
    // `*output` points at `*output_count` samples (the up-resampler's block) owned by the chain,
    // valid until the next call. On any other result the block must be dropped.
    Result process(const int16_t* voice, int sample_count, const int16_t** output,
                   int* output_count);

    // Samples per block at the capture rate (the up-resampler's output count).
    int output_count() const { return up_.output_count(); }

private:
    LinearResampler down_;
    LinearResampler up_;
    AGCModule agc_;
    std::unique_ptr<int16_t[]> processed_;
    // Above the processing rate: the band limit before going down and after coming back up.
    std::unique_ptr<BandLimitFilter> before_down_;
    std::unique_ptr<BandLimitFilter> after_up_;
};

}  // namespace MFX::Audio
