#include "speech_likelihood.h"

#include <algorithm>
#include <cmath>

namespace MFX::Audio {

namespace {

constexpr int kFirstLag = 20;
constexpr int kLagStep = 2;
// Used when a frame energy in the history is 0 (start or digital silence).
constexpr int32_t kQuietEnergyLow = 327;
constexpr int32_t kQuietEnergyHigh = 359;
// Dither amplitude limits: trunc(0.01 * 32768) and trunc(10^-1.2 * 32768).
constexpr int32_t kDitherMin = 327;
constexpr int32_t kDitherMax = 2067;
constexpr double kQuietLevelDb = -45.0;
constexpr double kFlatRangeDb = 2.0;
constexpr double kWideRangeDb = 8.0;
constexpr float kLikelihoodMin = 0.0001f;
constexpr float kLikelihoodMax = 0.9999f;

double to_db(double power) {
    return 10.0 * std::log10(power);
}

}  // namespace

SpeechLikelihood::SpeechLikelihood(int frame_samples, int lag_range)
    : frame_samples_(frame_samples),
      lag_range_(lag_range),
      samples_(lag_range + frame_samples, 0),
      squares_(lag_range + frame_samples + 2, 0) {}

double SpeechLikelihood::update_energy_range(const int16_t* frame, int32_t* smallest_energy) {
    int64_t sum = 0;
    for (int n = 0; n < frame_samples_; ++n) {
        sum += int64_t{frame[n]} * frame[n];
    }
    energies_[2] = energies_[1];
    energies_[1] = energies_[0];
    energies_[0] = static_cast<int32_t>(sum / frame_samples_);
    int32_t low = std::min({energies_[0], energies_[1], energies_[2]});
    int32_t high = std::max({energies_[0], energies_[1], energies_[2]});
    if (low <= 0) {
        low = kQuietEnergyLow;
        high = kQuietEnergyHigh;
    }
    *smallest_energy = low;
    return to_db(high + 1e-16) - to_db(low + 1e-16);
}

void SpeechLikelihood::store_frame(const int16_t* frame, int32_t amplitude) {
    const int n_samples = frame_samples_;
    // The entries above the frame advance by one place per frame.
    for (int k = lag_range_ + n_samples - 1; k >= n_samples; --k) {
        samples_[k] = samples_[k - 1];
        squares_[k] = squares_[k - 1];
    }
    for (int j = 0; j < n_samples; ++j) {
        const int32_t noise = random_.next() % (2 * amplitude) - amplitude;
        const int32_t value = std::clamp(frame[n_samples - 1 - j] + noise, -32768, 32767);
        samples_[j] = static_cast<int16_t>(value);
        squares_[j] = static_cast<uint32_t>(value * value);
    }
}

double SpeechLikelihood::strongest_correlation() const {
    const int n_samples = frame_samples_;
    int64_t window_energy = 1;
    for (int j = kFirstLag; j < n_samples + kFirstLag; ++j) {
        window_energy += squares_[j];
    }
    double strongest = 1e-16;
    for (int lag = kFirstLag; lag < lag_range_; lag += kLagStep) {
        int64_t correlation = 0;
        for (int j = 0; j < n_samples; ++j) {
            correlation += int32_t{samples_[lag + j]} * samples_[j];
        }
        if (correlation > 0) {
            const double c = static_cast<double>(correlation);
            strongest = std::max(strongest, c * c / static_cast<double>(window_energy));
        }
        window_energy += int64_t{squares_[lag + n_samples + 2]} + squares_[lag + n_samples + 3] -
                         squares_[lag] - squares_[lag + 1];
    }
    return strongest;
}

float SpeechLikelihood::estimate(const int16_t* frame) {
    int32_t smallest_energy = 0;
    const double range_db = update_energy_range(frame, &smallest_energy);
    const int32_t amplitude =
        std::clamp(static_cast<int32_t>(std::sqrt(static_cast<double>(smallest_energy) + 1.0)),
                   kDitherMin, kDitherMax);
    store_frame(frame, amplitude);

    int64_t frame_energy = 1;
    for (int j = 0; j < frame_samples_; ++j) {
        frame_energy += squares_[j];
    }
    double likelihood = std::sqrt(strongest_correlation() / static_cast<double>(frame_energy));

    const double level_db = to_db(static_cast<double>(frame_energy) / frame_samples_ + 2e-16) -
                            20.0 * std::log10(32768.0);
    if (level_db < kQuietLevelDb) {
        likelihood *= 0.5;
    }
    if (range_db < kFlatRangeDb) {
        likelihood *= 0.7;
    } else if (range_db > kWideRangeDb) {
        likelihood *= 1.2;
    }
    return std::clamp(static_cast<float>(likelihood), kLikelihoodMin, kLikelihoodMax);
}

}  // namespace MFX::Audio
