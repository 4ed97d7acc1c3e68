// Test helper: sine tones as 16-bit mono samples.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// An MP3 file of a steady tone, made by the ffmpeg program. True on success.
inline bool write_tone_mp3(const std::string& path, int frequency_hz, int seconds) {
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency_hz) +
        ":duration=" + std::to_string(seconds) + " -c:a libmp3lame '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// The power of one frequency in a sound relative to the whole sound (Goertzel): about 1 for a
// pure tone of that frequency, about 0 when the frequency is absent.
template <typename Sample>
double tone_share(const std::vector<Sample>& samples, double frequency_hz, int rate_hz = 44100) {
    double s1 = 0, s2 = 0, total = 0;
    const double coeff = 2 * std::cos(2 * M_PI * frequency_hz / rate_hz);
    for (const Sample sample : samples) {
        const double x = static_cast<double>(sample);
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return total > 0 ? power / (total * static_cast<double>(samples.size()) / 2) : 0;
}

}  // namespace lumo_test
