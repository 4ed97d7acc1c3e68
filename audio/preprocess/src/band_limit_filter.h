// Linear-phase low-pass for 16-bit voice around a rate change: the linear-interpolation
// resamplers neither keep content above the lower rate's half out of the band on the way down
// (it folds back into the voice band as extra noise) nor remove the images they create on the
// way up. This filter does both jobs on the higher-rate side.
#pragma once

#include <cstdint>
#include <vector>

namespace MFX::Audio {

// Kaiser-windowed sinc FIR with an odd tap count, run in single precision. Built once (allocates
// there); process allocates nothing. One thread.
class BandLimitFilter {
public:
    // Taps of the filter; half of it less one is the delay in samples.
    static constexpr int kTaps = 63;

    // Low-pass for samples at `rate_hz` with its half-amplitude point at `cutoff_hz`, for blocks
    // of up to `max_block` samples. With `interpolation_rate_hz` above 0 the pass band also
    // makes up the high-frequency loss of linear interpolation between samples at that rate.
    BandLimitFilter(int rate_hz, double cutoff_hz, int max_block,
                    double interpolation_rate_hz = 0.0);

    // Filters `count` samples (0 .. max_block; any other count is refused with nullptr) and
    // returns the filter's own buffer holding them, valid until the next call. Consecutive
    // blocks join seamlessly, whatever their lengths.
    const int16_t* process(const int16_t* input, int count);

    // The group delay in samples at the filter's rate.
    static constexpr int delay() { return (kTaps - 1) / 2; }

private:
    std::vector<float> taps_;
    std::vector<float> history_;  // kTaps - 1 earlier samples, then the current block
    std::vector<float> sums_;
    std::vector<int16_t> output_;
    int max_block_;
};

}  // namespace MFX::Audio
