/*
 * Estimates how likely a frame is voiced speech, using integer arithmetic on the samples. Each
 * frame's mean energy enters a three-frame history, and the dB range of that history later scales
 * the result. The frame is then stored newest-first, with a small random dither, in a history of
 * the last L + N samples. The strongest normalised correlation between the frame and that history
 * is searched over even lags from 20 up to below L. estimate must call these steps in this order,
 * because store_frame needs the smallest energy and the correlation search needs the stored frame.
 */
#include "speech_likelihood.h"

#include <algorithm>
#include <cmath>

namespace MFX::Audio {

namespace {

constexpr int kFirstLag = 20;
constexpr int kLagStep = 2;
// Used when a frame energy in the history is 0 (start or digital silence).
constexpr int32_t kQuietEnergyLow = 327;
// With this pair the range is about 0.41 dB, under the 2 dB flat threshold.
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

// Samples summed in 32 bits before a partial sum is moved to 64 bits: 32768 * 128 * 256 < 2^31.
constexpr int kChunkSamples = 256;

// Exact sum of a(j) * b(j) with b given as 256 * high + low (both in -128 .. 128): every product
// and every chunk sum fits 32 bits, so the compiler can use packed 16-bit multiply-adds.
int64_t dot_product(const int16_t* a, const int16_t* b_high, const int16_t* b_low, int count) {
    int64_t sum = 0;
    for (int begin = 0; begin < count; begin += kChunkSamples) {
        const int end = std::min(count, begin + kChunkSamples);
        int32_t high = 0;
        int32_t low = 0;
        for (int j = begin; j < end; ++j) {
            high += a[j] * b_high[j];
            low += a[j] * b_low[j];
        }
        // Recombines the two partial products: the sum of a times b equals 256 times the sum of a
        // times high, plus the sum of a times low.
        sum += int64_t{high} * 256 + low;
    }
    return sum;
}

}  // namespace

SpeechLikelihood::SpeechLikelihood(int frame_samples, int lag_range)
    : frame_samples_(frame_samples),
      lag_range_(std::max(lag_range, kFirstLag)),
      samples_(lag_range_ + frame_samples, 0),
      squares_(lag_range_ + frame_samples + 2, 0),
      frame_high_(frame_samples, 0),
      frame_low_(frame_samples, 0) {}

double SpeechLikelihood::update_energy_range(const int16_t* frame, int32_t* smallest_energy) {
    int64_t sum = 0;
    for (int n = 0; n < frame_samples_; ++n) {
        sum += int64_t{frame[n]} * frame[n];
    }
    energies_[2] = energies_[1];
    energies_[1] = energies_[0];
    // Mean energy per sample; 16-bit samples give at most 2^30, so it fits in int32.
    energies_[0] = static_cast<int32_t>(sum / frame_samples_);
    int32_t low = std::min({energies_[0], energies_[1], energies_[2]});
    int32_t high = std::max({energies_[0], energies_[1], energies_[2]});
    // Energies are never negative, so this catches any zero in the history, during the first two
    // frames or in digital silence, and substitutes the fixed quiet pair.
    if (low <= 0) {
        low = kQuietEnergyLow;
        high = kQuietEnergyHigh;
    }
    *smallest_energy = low;
    // For example, energies of 1000 and 10000 give a range of 10 dB.
    return to_db(high + 1e-16) - to_db(low + 1e-16);
}

void SpeechLikelihood::store_frame(const int16_t* frame, int32_t amplitude) {
    const int n_samples = frame_samples_;
    // The newest L samples move up by one frame, so that positions N .. N + L - 1 hold the
    // samples just before this frame and a lag search across the frame start sees real history.
    std::copy_backward(samples_.begin(), samples_.begin() + lag_range_,
                       samples_.begin() + lag_range_ + n_samples);
    std::copy_backward(squares_.begin(), squares_.begin() + lag_range_,
                       squares_.begin() + lag_range_ + n_samples);
    for (int j = 0; j < n_samples; ++j) {
        const int32_t noise = random_.next_below(2 * amplitude) - amplitude;
        // Reversing the frame puts its last sample at position 0, which keeps the history
        // newest-first; the clamp keeps the dithered value within 16 bits.
        const int32_t value = std::clamp(frame[n_samples - 1 - j] + noise, -32768, 32767);
        samples_[j] = static_cast<int16_t>(value);
        squares_[j] = static_cast<uint32_t>(value * value);
        // Splits value as 256 * high + low with low in -128 .. 127: 300 gives low 44 and high 1,
        // -32768 gives low 0 and high -128, and 32767 gives low -1 and high 128.
        const int32_t low = ((value + 128) & 0xFF) - 128;
        frame_low_[j] = static_cast<int16_t>(low);
        frame_high_[j] = static_cast<int16_t>((value - low) / 256);
    }
}

double SpeechLikelihood::strongest_correlation() const {
    const int n_samples = frame_samples_;
    // K starts at 1, so the division in the loop never sees zero.
    int64_t window_energy = 1;
    for (int j = kFirstLag; j < n_samples + kFirstLag; ++j) {
        window_energy += squares_[j];
    }
    double strongest = 1e-16;
    for (int lag = kFirstLag; lag < lag_range_; lag += kLagStep) {
        const int64_t correlation =
            dot_product(&samples_[lag], frame_high_.data(), frame_low_.data(), n_samples);
        // Only positive correlations count, so a frame in opposite phase with the history adds
        // nothing.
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
    // The dither amplitude is the RMS of the quietest of the three frames, held within kDitherMin
    // .. kDitherMax.
    const int32_t amplitude =
        std::clamp(static_cast<int32_t>(std::sqrt(static_cast<double>(smallest_energy) + 1.0)),
                   kDitherMin, kDitherMax);
    store_frame(frame, amplitude);

    // Energy of the dithered frame, plus 1 against a division by zero.
    int64_t frame_energy = 1;
    for (int j = 0; j < frame_samples_; ++j) {
        frame_energy += squares_[j];
    }
    // The square root turns c^2 / (K * E) into a correlation magnitude.
    double likelihood = std::sqrt(strongest_correlation() / static_cast<double>(frame_energy));

    // Level relative to full scale; a full-scale sine sits at about -3 dB.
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
    // For example, a raw 0.9 with a range above 8 dB becomes 1.08 and is clamped to 0.9999.
    return std::clamp(static_cast<float>(likelihood), kLikelihoodMin, kLikelihoodMax);
}

}  // namespace MFX::Audio
