// Small pseudo-random source for the dither and the likelihood's noise: the same range as the C
// library's rand() (0 to 2^31 - 1) but with state per owner, so that streams on different
// threads neither share nor race on one generator.
#pragma once

#include <cstdint>

namespace MFX::Audio {

class DitherRandom {
public:
    explicit DitherRandom(uint32_t seed = 1) : state_(seed) {}

    // Next value in 0 .. 2^31 - 1 (Park-Miller generator in 64-bit arithmetic).
    int32_t next() {
        state_ = static_cast<uint32_t>(uint64_t{state_} * 48271u % 2147483647u);
        return static_cast<int32_t>(state_);
    }

private:
    uint32_t state_;
};

}  // namespace MFX::Audio
