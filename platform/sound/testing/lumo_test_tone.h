// Test helper: sine tones as 16-bit mono samples.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo_test {

// A mono tone of `count` samples at `frequency_hz`, amplitude `amplitude`.
inline std::vector<int16_t> tone(size_t count, double frequency_hz, double amplitude,
                                 int rate_hz = 44100) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * frequency_hz * i / rate_hz));
    }
    return out;
}

}  // namespace lumo_test
