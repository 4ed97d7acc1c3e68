// Rounding of processed values back to 16-bit samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace MFX::Audio {

// Nearest integer (halves away from zero), saturated to -32768 .. 32767. Inline, without library
// calls or branches on the sign, as it runs once per sample on signals of random sign.
template <typename Real>
int16_t round_to_sample(Real value) {
    const Real limited = std::clamp(value, Real(-32768), Real(32767));
    return static_cast<int16_t>(limited + std::copysign(Real(0.5), limited));
}

}  // namespace MFX::Audio
