#include "preprocess_chain.h"

namespace MFX::Audio {

PreprocessChain::PreprocessChain(int sample_rate_hz, int interval_ms, bool suppression_enabled)
    : agc_(kProcessingRateHz, interval_ms, suppression_enabled, false),
      processed_(std::make_unique<int16_t[]>(agc_.frame_samples())) {
    down_.init(kProcessingRateHz, sample_rate_hz, interval_ms);
    up_.init(sample_rate_hz, kProcessingRateHz, interval_ms);
    agc_.set_level(kSuppressionLevel);
}

PreprocessChain::Result PreprocessChain::process(const int16_t* voice, int sample_count,
                                                 const int16_t** output, int* output_count) {
    const int16_t* low_rate = nullptr;
    int low_rate_count = 0;
    if (!down_.process(voice, sample_count, &low_rate, &low_rate_count)) {
        return Result::down_resample_failed;
    }
    if (!agc_.process(low_rate, low_rate_count, processed_.get())) {
        return Result::suppress_failed;
    }
    if (!up_.process(processed_.get(), low_rate_count, output, output_count)) {
        return Result::up_resample_failed;
    }
    return Result::ok;
}

}  // namespace MFX::Audio
