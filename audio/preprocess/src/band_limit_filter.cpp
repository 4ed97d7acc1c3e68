#include "band_limit_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pcm_rounding.h"

namespace MFX::Audio {

namespace {

// Kaiser window shape: about 63 dB of stop-band attenuation.
constexpr double kKaiserBeta = 6.0;

// Modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Points of the wanted response summed into the taps.
constexpr int kDesignPoints = 512;
// The droop is made up only up to this frequency and held beyond, so that the band edge (and
// the images just above it) are not lifted.
constexpr double kDroopCompensationLimitHz = 6000.0;

// Amplitude response of linear interpolation between samples at `rate_hz` (sinc squared); 1 when
// no rate is given.
double interpolation_droop(double frequency_hz, double rate_hz) {
    if (rate_hz <= 0.0) {
        return 1.0;
    }
    const double x = std::numbers::pi * std::min(frequency_hz, kDroopCompensationLimitHz) / rate_hz;
    const double sinc = std::sin(x) / x;
    return sinc * sinc;
}

}  // namespace

BandLimitFilter::BandLimitFilter(int rate_hz, double cutoff_hz, int max_block,
                                 double interpolation_rate_hz)
    : taps_(kTaps),
      history_(kTaps - 1 + std::max(max_block, 0), 0.0f),
      sums_(std::max(max_block, 0)),
      output_(std::max(max_block, 0)),
      max_block_(std::max(max_block, 0)) {
    if (rate_hz <= 0) {
        return;
    }
    // The response wanted up to the cutoff, sampled densely and summed into each tap (a cosine
    // series), then shaped by the window.
    const int middle = delay();
    const double step_hz = cutoff_hz / kDesignPoints;
    std::vector<double> shape(kTaps, 0.0);
    for (int j = 0; j < kDesignPoints; ++j) {
        const double f = (j + 0.5) * step_hz;
        const double wanted = 1.0 / interpolation_droop(f, interpolation_rate_hz);
        for (int k = 0; k < kTaps; ++k) {
            shape[k] += wanted * std::cos(2.0 * std::numbers::pi * f * (k - middle) / rate_hz);
        }
    }
    double total = 0.0;
    for (int k = 0; k < kTaps; ++k) {
        const double r = static_cast<double>(k - middle) / middle;
        shape[k] *= bessel_i0(kKaiserBeta * std::sqrt(1.0 - r * r)) / bessel_i0(kKaiserBeta);
        total += shape[k];
    }
    // Unit gain at 0 Hz.
    for (int k = 0; k < kTaps; ++k) {
        taps_[k] = static_cast<float>(total != 0.0 ? shape[k] / total : 0.0);
    }
}

const int16_t* BandLimitFilter::process(const int16_t* input, int count) {
    if (count < 0 || count > max_block_) {
        return nullptr;
    }
    float* block = history_.data() + kTaps - 1;
    for (int n = 0; n < count; ++n) {
        block[n] = input[n];
    }
    // Tap by tap over the whole block, so that the inner loop runs over samples and vectorises.
    std::fill(sums_.begin(), sums_.begin() + count, 0.0f);
    for (int k = 0; k < kTaps; ++k) {
        const float tap = taps_[k];
        const float* x = history_.data() + k;
        for (int n = 0; n < count; ++n) {
            sums_[n] += tap * x[n];
        }
    }
    for (int n = 0; n < count; ++n) {
        output_[n] = round_to_sample(sums_[n]);
    }
    std::copy(history_.begin() + count, history_.begin() + count + kTaps - 1, history_.begin());
    return output_.data();
}

}  // namespace MFX::Audio
