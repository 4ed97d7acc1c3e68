/*
 * Converts a block by walking a fixed-point read position across a work buffer of 20 kept samples
 * followed by the block. init sizes the buffers and the step, and reset starts the position at
 * sample 10. Each process call interpolates up to the block's end, rebases the position and moves
 * the last 20 samples to the front for the next call.
 */
#include "linear_resampler.h"

#include <algorithm>
#include <cstring>

#include "lumo_log.h"

namespace MFX::Audio {

namespace {

// Sub-sample resolution of the read position: 16 steps per input sample, each split into D.
constexpr uint32_t kFractionSteps = 16;

// Weights samples[index] by 16 - fraction and the next sample by fraction, and adds 8 so the shift
// rounds to nearest. For example, 100 and 200 at fraction 4 give (1200 + 800 + 8) >> 4 = 125.
int16_t interpolate(const int16_t* samples, uint32_t index, uint32_t fraction) {
    const int32_t mixed = (samples[index + 1] * static_cast<int32_t>(fraction) +
                           static_cast<int32_t>(kFractionSteps - fraction) * samples[index] + 8) >>
                          4;
    return static_cast<int16_t>(std::clamp(mixed, -32768, 32767));
}

}  // namespace

bool LinearResampler::init(int output_rate_hz, int input_rate_hz, int interval_ms) {
    // An output rate below 10 would make D zero, and resample divides by D.
    if (output_rate_hz <= 0 || input_rate_hz <= 0 || interval_ms <= 0 || output_rate_hz < 10) {
        return false;
    }
    input_rate_hz_ = input_rate_hz;
    output_rate_hz_ = output_rate_hz;
    input_count_ = static_cast<int>(int64_t{input_rate_hz} * interval_ms / 1000);
    output_count_ = static_cast<int>(int64_t{output_rate_hz} * interval_ms / 1000);
    d_ = output_rate_hz / 10;
    // Computed in 64 bits. For 48000 Hz in and 16000 Hz out, D = 1600 and step = 48000 * 1600 * 16
    // / 16000 = 76800, which is three input samples of span 25600.
    step_ = static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(input_rate_hz)} *
                                  static_cast<uint32_t>(d_) * kFractionSteps /
                                  static_cast<uint32_t>(output_rate_hz));
    work_.assign(2 * kHistorySamples + input_count_, 0);
    // A block may yield one sample more than the nominal count before the count check rejects it.
    output_.assign(output_count_ + 2, 0);
    reset();
    return true;
}

void LinearResampler::reset() {
    std::fill(work_.begin(), work_.end(), 0);
    // Starting at sample 10 reads from the middle of the kept history, so output lags input by 10
    // input samples.
    position_ = kHistorySamples * kFractionSteps * static_cast<uint32_t>(d_);
}

bool LinearResampler::process(const int16_t* input, int input_count, const int16_t** output,
                              int* output_count) {
    *output = output_.data();
    int produced = 0;
    if (input_count > 0 && input_count <= input_count_) {
        if (input_rate_hz_ == output_rate_hz_) {
            std::memcpy(output_.data(), input, sizeof(int16_t) * input_count);
            produced = input_count;
        } else {
            produced = resample(input, input_count);
        }
    }
    *output_count = produced;
    // Needing output_count_ > 0 means an interval too short for one output sample fails every
    // non-empty block.
    if (input_count == 0 || (produced == output_count_ && output_count_ > 0)) {
        return true;
    }
    debug_info("buf_out_len[%d] != outCount[%d]\n", produced, output_count_);
    return false;
}

int LinearResampler::resample(const int16_t* input, int input_count) {
    int16_t* samples = work_.data();
    std::memcpy(samples + 2 * kHistorySamples, input, sizeof(int16_t) * input_count);

    const uint32_t sample_span = kFractionSteps * static_cast<uint32_t>(d_);
    // Reads stop before sample input_count + 10, so index + 1 always stays inside the work buffer.
    const uint32_t end = sample_span * static_cast<uint32_t>(input_count + kHistorySamples);
    const int capacity = static_cast<int>(output_.size());
    int produced = 0;
    while (position_ < end && produced < capacity) {
        const uint32_t index = position_ / sample_span;
        const uint32_t fraction = (position_ / static_cast<uint32_t>(d_)) % kFractionSteps;
        output_[produced++] = interpolate(samples, index, fraction);
        position_ += step_;
    }

    // Bring the read point back to sample 10 of the next block's buffer; whole samples of drift
    // are dropped so that the position never runs away.
    position_ -= sample_span * static_cast<uint32_t>(input_count);
    // For example, 960 samples at 48000 to 16000 Hz read samples 10, 13, ..., 967, giving 320
    // outputs. The position ends at 970 and drops back to 10, so excess is 0. Any other excess is
    // removed in whole samples, and the fraction is kept.
    const int64_t excess =
        int64_t{position_ / static_cast<uint32_t>(d_) / kFractionSteps} - kHistorySamples;
    if (excess != 0) {
        position_ = static_cast<uint32_t>(position_ - int64_t{sample_span} * excess);
    }
    // The last 20 work samples become the history; a block shorter than 20 carries part of the old
    // history along.
    std::memmove(samples, samples + input_count, sizeof(int16_t) * 2 * kHistorySamples);
    return produced;
}

}  // namespace MFX::Audio
