/*
 * Suppresses noise one frame at a time. The speech likelihood of the raw frame sets how slowly
 * each band's noise estimate follows the band power. The lapped analysis bank turns the frame into
 * bands, and each band gets a gain from the decision-directed prior SNR and the shared
 * log-spectral amplitude table. The gains are then floored and applied, and the synthesis bank
 * turns the bands back into samples. Per-band noise, gain and previous posterior persist across
 * frames, and frame_counter_ marks the first frame.
 */
#include "rad_ans_internal.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "frame_samples.h"
#include "lsa_gain.h"
#include "pcm_rounding.h"

namespace MFX::Audio {

namespace {

constexpr double kLagRangeMs = 20.0;
constexpr double kFloorBaseDb = 9.0;
constexpr double kFloorStepDb = 3.01;
constexpr double kFloorLowestDb = -96.0;
constexpr float kPowerEpsilon = 1e-16f;
constexpr float kFullScale = 32768.0f;
// Decision-directed prior SNR weights, in single precision.
constexpr float kPriorSmoothing = 0.98f;
constexpr float kPriorUpdate = 1.0f - kPriorSmoothing;
// Pins the single-precision result of 1 - 0.98, so the update weight is exactly that float
// difference and not 0.02.
static_assert(static_cast<double>(kPriorUpdate) == 0.019999980926513672);

constexpr int kSmoothingSteps = 100;

const std::array<float, kSmoothingSteps>& smoothing_table() {
    static const std::array<float, kSmoothingSteps> table = [] {
        std::array<float, kSmoothingSteps> t{};
        for (int i = 0; i < kSmoothingSteps; ++i) {
            // Logistic curve centred on index 15 with slope 1/5: index 15 (a likelihood of about
            // 0.16) gives T = 0.5 and a smoothing of 0.975.
            t[i] = static_cast<float>(1.0 / (1.0 + std::exp(-(i - 15) / 5.0)));
        }
        return t;
    }();
    return table;
}

}  // namespace

float CRadANS_internal::noise_smoothing(float likelihood) {
    // Truncation plus clamping maps the likelihood 0.9999 to index 99 and any negative value to 0.
    const int index = std::clamp(static_cast<int>(99.9f * likelihood), 0, kSmoothingSteps - 1);
    return 0.95f + 0.05f * smoothing_table()[index];
}

CRadANS_internal::CRadANS_internal(int rate_hz, int interval_ms, int level)
    : frame_samples_(samples_per_frame(rate_hz, interval_ms)),
      lag_range_(static_cast<int>(rate_hz * kLagRangeMs / 1000)),
      band_count_(frame_samples_),
      level_(std::clamp(level, kMinLevel, kMaxLevel)),
      floor_db_(std::max(-(kFloorBaseDb + kFloorStepDb * level_), kFloorLowestDb)),
      gain_floor_(static_cast<float>(std::pow(10.0, floor_db_ / 20.0))),
      noise_power_(band_count_, kPowerEpsilon),
      gain_(band_count_, 0.0f),
      previous_posterior_(band_count_, 0.0f),
      time_buffer_(frame_samples_),
      real_(band_count_),
      imaginary_(band_count_),
      band_power_(band_count_),
      likelihood_(frame_samples_, lag_range_),
      gain_table_(LsaGainTable::shared()) {}

void CRadANS_internal::process_frame(const int16_t* input, int16_t* output) {
    const float likelihood = likelihood_.estimate(input);
    for (int n = 0; n < frame_samples_; ++n) {
        // Scales to about -1 .. 1, so band powers and the epsilon are in full-scale units.
        time_buffer_[n] = input[n] / kFullScale;
    }
    analysis_.analyse(time_buffer_.data(), frame_samples_, real_.data(), imaginary_.data());
    for (int k = 0; k < band_count_; ++k) {
        // The epsilon keeps each band power positive, so the posterior division below stays
        // finite.
        band_power_[k] = real_[k] * real_[k] + imaginary_[k] * imaginary_[k] + kPowerEpsilon;
    }
    update_gains(noise_smoothing(likelihood));
    apply_gains();
    synthesis_.synthesise(real_.data(), imaginary_.data(), frame_samples_, time_buffer_.data());
    for (int n = 0; n < frame_samples_; ++n) {
        output[n] = round_to_sample(time_buffer_[n] * kFullScale);
    }
}

void CRadANS_internal::update_gains(float smoothing) {
    const bool first_frame = frame_counter_ == 0;
    for (int k = 0; k < band_count_; ++k) {
        // The first frame starts the noise floor at its own power: from 1e-16 the floor would
        // need some twenty noise-only frames to come up, and speech in them freezes it low.
        noise_power_[k] = first_frame
                              ? band_power_[k]
                              : smoothing * noise_power_[k] + (1.0f - smoothing) * band_power_[k];
        // Posterior SNR, the band power over the noise estimate; on the first frame it is exactly
        // 1, because the noise was just set to that power.
        const float posterior = band_power_[k] / noise_power_[k];
        const float update = kPriorUpdate * std::max(posterior - 1.0f, 0.0f);
        // On the first frame gain_ is still 0, so the history term uses the bare weight 0.98
        // instead of a product that would be zero.
        const float history = first_frame
                                  ? kPriorSmoothing
                                  : kPriorSmoothing * gain_[k] * gain_[k] * previous_posterior_[k];
        const float prior = history + update;
        const float wiener = prior / (1.0f + prior);
        // The estimator exceeds 1 where a band's power falls far below the noise floor; an
        // amplitude estimate never needs more than the observed amplitude.
        gain_[k] = std::min(wiener * gain_table_.evaluate(wiener * posterior), 1.0f);
        previous_posterior_[k] = posterior;
    }
    // The counter stops at the largest int32 instead of overflowing, so only the first call ever
    // sees zero.
    if (frame_counter_ < INT32_MAX) {
        ++frame_counter_;
    }
}

void CRadANS_internal::apply_gains() {
    for (int k = 0; k < band_count_; ++k) {
        // The floor is written back into gain_, so the next frame's history term uses the floored
        // gain.
        gain_[k] = std::max(gain_[k], gain_floor_);
        real_[k] *= gain_[k];
        imaginary_[k] *= gain_[k];
    }
}

}  // namespace MFX::Audio
