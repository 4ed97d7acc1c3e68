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

}  // namespace

BandLimitFilter::BandLimitFilter(int rate_hz, double cutoff_hz, int max_block)
    : taps_(kTaps),
      history_(kTaps - 1 + std::max(max_block, 0), 0.0f),
      sums_(std::max(max_block, 0)),
      output_(std::max(max_block, 0)),
      max_block_(std::max(max_block, 0)) {
    const double fraction = rate_hz > 0 ? cutoff_hz / rate_hz : 0.0;
    const int middle = delay();
    double total = 0.0;
    std::vector<double> shape(kTaps);
    for (int k = 0; k < kTaps; ++k) {
        const int t = k - middle;
        const double sinc =
            t == 0 ? 2.0 * fraction
                   : std::sin(2.0 * std::numbers::pi * fraction * t) / (std::numbers::pi * t);
        const double r = static_cast<double>(t) / middle;
        shape[k] = sinc * bessel_i0(kKaiserBeta * std::sqrt(1.0 - r * r)) / bessel_i0(kKaiserBeta);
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
