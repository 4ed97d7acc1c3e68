// Small pseudo-random source for the dither and the likelihood's noise: the same range as the C
// library's rand() (0 to 2^31 - 1), cheap enough for every sample, with state per owner, so that
// streams on different threads neither share nor race on one generator.
#pragma once

#include <cstdint>

namespace MFX::Audio {

class DitherRandom {
public:
    // seed: any value but 0.
    explicit DitherRandom(uint32_t seed = 2463534242u) : state_(seed) {}

    // Next value in 0 .. 2^31 - 1 (xorshift: every bit, the low ones too, is well mixed).
    int32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int32_t>(state_ >> 1);
    }

    // Next value in 0 .. range - 1 for a range of at most 2^31 (multiply and shift, no division).
    int32_t next_below(int32_t range) {
        return static_cast<int32_t>((uint64_t(static_cast<uint32_t>(next())) * uint32_t(range)) >>
                                    31);
    }

private:
    uint32_t state_;
};

}  // namespace MFX::Audio
