// Samples in one frame of the voice chain.
#pragma once

#include <algorithm>
#include <cstdint>

namespace MFX::Audio {

// rate * interval / 1000, or 0 when that is not positive (a chain set up with a missing rate or
// interval then refuses every block instead of sizing buffers from a negative count).
inline int samples_per_frame(int rate_hz, int interval_ms) {
    return static_cast<int>(std::max<int64_t>(0, int64_t{rate_hz} * interval_ms / 1000));
}

}  // namespace MFX::Audio
