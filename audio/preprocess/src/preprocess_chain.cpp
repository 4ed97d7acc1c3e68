#include "preprocess_chain.h"

#include "band_limit_filter.h"

namespace MFX::Audio {

namespace {

// Half-amplitude point of the band limit: 7600 Hz at the processing rate of 16000 Hz, so that
// what the filter lets through above 8000 Hz folds back only to the top of the voice band. The
// filter after the way up also makes up the treble that linear interpolation from 16000 Hz loses.
constexpr double kCutoffShareOfHalfRate = 0.95;

}  // namespace

PreprocessChain::PreprocessChain(int sample_rate_hz, int interval_ms, bool suppression_enabled)
    : agc_(kProcessingRateHz, interval_ms, suppression_enabled, false),
      processed_(std::make_unique<int16_t[]>(agc_.frame_samples())) {
    down_.init(kProcessingRateHz, sample_rate_hz, interval_ms);
    up_.init(sample_rate_hz, kProcessingRateHz, interval_ms);
    agc_.set_level(kSuppressionLevel);
    if (sample_rate_hz > kProcessingRateHz && interval_ms > 0) {
        const double cutoff_hz = kCutoffShareOfHalfRate * kProcessingRateHz / 2;
        before_down_ =
            std::make_unique<BandLimitFilter>(sample_rate_hz, cutoff_hz, down_.input_count());
        after_up_ = std::make_unique<BandLimitFilter>(sample_rate_hz, cutoff_hz, up_.output_count(),
                                                      kProcessingRateHz);
    }
}

PreprocessChain::~PreprocessChain() = default;

PreprocessChain::Result PreprocessChain::process(const int16_t* voice, int sample_count,
                                                 const int16_t** output, int* output_count) {
    // A block of another length is left to the down-resampler, which refuses it, so that the
    // filter's history only ever holds whole blocks.
    if (before_down_ && sample_count == down_.input_count()) {
        voice = before_down_->process(voice, sample_count);
    }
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
    if (after_up_) {
        *output = after_up_->process(*output, *output_count);
    }
    return Result::ok;
}

}  // namespace MFX::Audio
