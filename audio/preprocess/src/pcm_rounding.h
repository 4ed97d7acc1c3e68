// Rounding of processed values back to 16-bit samples.
#pragma once

#include <algorithm>
#include <cstdint>

namespace MFX::Audio {

// Nearest integer (halves away from zero), saturated to -32768 .. 32767. Inline and free of
// library calls, as it runs once per sample.
template <typename Real>
int16_t round_to_sample(Real value) {
    const Real limited = std::clamp(value, Real(-32768), Real(32767));
    return static_cast<int16_t>(limited + (limited >= 0 ? Real(0.5) : Real(-0.5)));
}

}  // namespace MFX::Audio
