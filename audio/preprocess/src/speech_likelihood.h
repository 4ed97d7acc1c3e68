// Likelihood (0.0001 to 0.9999) that a frame holds voiced speech, from the strongest normalised
// autocorrelation over even lags of 20 to 318 samples, corrected by the frame level and by the
// dynamic range of the last three frame energies.
#pragma once

#include <cstdint>
#include <vector>

#include "dither_random.h"

namespace MFX::Audio {

// Integer arithmetic on the 16-bit samples, as the suppressor feeds them. Buffers are sized in
// the constructor; estimate allocates nothing. One thread.
class SpeechLikelihood {
public:
    // frame_samples: N; lag_range: L (rate * 20 / 1000, 320 at 16000 Hz).
    SpeechLikelihood(int frame_samples, int lag_range);

    // Takes the next frame of N samples and returns its likelihood.
    float estimate(const int16_t* frame);

private:
    // Keeps the frame energy in the three-entry history; returns the dynamic range in dB and
    // sets the smallest energy.
    double update_energy_range(const int16_t* frame, int32_t* smallest_energy);
    // Stores the frame (newest first, with a dither of +-amplitude) and its squares.
    void store_frame(const int16_t* frame, int32_t amplitude);
    // Strongest c^2 / K over the lags.
    double strongest_correlation() const;

    int frame_samples_;
    int lag_range_;
    std::vector<int16_t> samples_;   // L + N, position 0 is the newest sample
    std::vector<uint32_t> squares_;  // L + N + 2
    // The newest frame (positions 0 .. N - 1) split as 256 * high + low for the correlations.
    std::vector<int16_t> frame_high_;
    std::vector<int16_t> frame_low_;
    int32_t energies_[3] = {0, 0, 0};
    DitherRandom random_;
};

}  // namespace MFX::Audio
