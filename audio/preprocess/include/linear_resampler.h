// Fixed-point linear-interpolation resampler for mono 16-bit PCM, one block of one interval at a
// time. Used for the voice (capture rate <-> 16000 Hz), the music decoder and the effect player.
#pragma once

#include <cstdint>
#include <vector>

namespace MFX::Audio {

// One direction of rate conversion. The read position is kept in units of 1/(16 * D) input
// sample with D = output rate / 10, so every step is exact integer arithmetic and the blocks join
// without clicks: the last 20 input samples of a block are kept as history for the next one.
//
// Not thread-safe: one owner thread calls init, process and reset. Buffers are sized by init;
// process allocates nothing.
class LinearResampler {
public:
    // Number of input samples kept in front of each block (history length 10, read from the
    // middle of 20 kept samples).
    static constexpr int kHistorySamples = 10;

    LinearResampler() = default;

    // Sets the rates and the block length: input count = input rate * interval / 1000, output
    // count = output rate * interval / 1000. Clears the history. False (nothing changed) when a
    // rate or the interval is not positive.
    bool init(int output_rate_hz, int input_rate_hz, int interval_ms);

    // Resamples `input_count` samples (at most input_count()). `*output` points at the
    // resampler's own buffer, valid until the next process/init/reset; `*output_count` is the
    // number of samples written there. True when exactly output_count() samples were produced;
    // otherwise logs "buf_out_len[%d] != outCount[%d]\n" and returns false (the block must be
    // dropped). A block longer than input_count(), or any block before init, gives 0 samples and
    // false. A count of 0 gives 0 samples and true; equal rates copy the input.
    bool process(const int16_t* input, int input_count, const int16_t** output, int* output_count);

    // Zeroes the history and moves the read position back to its start.
    void reset();

    int input_rate_hz() const { return input_rate_hz_; }
    int output_rate_hz() const { return output_rate_hz_; }
    // Samples per block on each side, as computed by init (0 before init).
    int input_count() const { return input_count_; }
    int output_count() const { return output_count_; }

private:
    // Interpolates one block behind the history; returns the number of samples produced.
    int resample(const int16_t* input, int input_count);

    int input_rate_hz_ = 0;
    int output_rate_hz_ = 0;
    int input_count_ = 0;
    int output_count_ = 0;
    int32_t d_ = 0;                // output rate / 10
    uint32_t step_ = 0;            // input rate * D * 16 / output rate
    uint32_t position_ = 0;        // in 1/(16 * D) input samples from the start of the work buffer
    std::vector<int16_t> work_;    // 2 * history samples, then the current block
    std::vector<int16_t> output_;  // one output block (with room for a rounding surplus)
};

}  // namespace MFX::Audio
