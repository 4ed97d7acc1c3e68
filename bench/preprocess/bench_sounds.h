// The generated test sounds of the voice benchmarks (make_sounds.sh) and their measures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench_sounds {

inline uint32_t read_le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// The 16-bit mono samples of a RIFF/WAVE file (chunks walked; "fmt " is trusted, it is ours).
inline std::vector<int16_t> read_wav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        throw std::runtime_error("not a WAV file: " + path + " (run make_sounds.sh)");
    }
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = read_le32(&bytes[at + 4]);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            std::vector<int16_t> samples(count);
            std::memcpy(samples.data(), &bytes[at + 8], count * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error("no data chunk in " + path);
}

inline std::string sound(const char* name) {
    return std::string(PREPROCESS_SOUNDS_DIR) + "/" + name;
}

inline double power(const std::vector<int16_t>& x) {
    double sum = 0.0;
    for (int16_t v : x) {
        sum += double(v) * v;
    }
    return sum;
}

// Speech plus the noise scaled to the given SNR over the whole file, cut to whole frames.
inline std::vector<int16_t> mix_at_snr(const std::vector<int16_t>& speech,
                                       const std::vector<int16_t>& noise, double snr_db,
                                       size_t frame) {
    const size_t count = std::min(speech.size(), noise.size()) / frame * frame;
    const double scale = std::sqrt(power(speech) / (power(noise) * std::pow(10.0, snr_db / 10.0)));
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(
            std::clamp(std::lround(speech[i] + scale * noise[i]), -32768L, 32767L));
    }
    return out;
}

// The whole-sample delay (0 .. max_delay - 1) at which `output` correlates best with `clean`,
// over `count` samples.
inline int best_delay(const std::vector<int16_t>& clean, const std::vector<int16_t>& output,
                      size_t count, int max_delay) {
    int best_delay = 0;
    double best = -1e300;
    for (int delay = 0; delay < max_delay; ++delay) {
        double c = 0.0;
        for (size_t i = 0; i < count; i += 4) {
            c += double(clean[i]) * output[i + delay];
        }
        if (c > best) {
            best = c;
            best_delay = delay;
        }
    }
    return best_delay;
}

// Half the length of the interpolation kernel of a fractional delay.
constexpr int kShiftTaps = 16;

// `output` read at i + delay + fraction (|fraction| <= 0.5) for i in [0, count), interpolated
// with a Hann-windowed sinc; samples outside `output` count as zero.
inline std::vector<double> shifted(const std::vector<int16_t>& output, size_t count, int delay,
                                   double fraction) {
    double kernel[2 * kShiftTaps];
    for (int k = 0; k < 2 * kShiftTaps; ++k) {
        const double t = k - (kShiftTaps - 1) - fraction;  // tap k reads sample i + k - 15
        const double x = std::numbers::pi * t;
        const double sinc = std::abs(t) < 1e-12 ? 1.0 : std::sin(x) / x;
        kernel[k] = sinc * (0.5 + 0.5 * std::cos(std::numbers::pi * t / kShiftTaps));
    }
    std::vector<double> out(count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (int k = 0; k < 2 * kShiftTaps; ++k) {
            const long at = long(i) + delay + k - (kShiftTaps - 1);
            if (at >= 0 && at < long(output.size())) {
                sum += kernel[k] * output[at];
            }
        }
        out[i] = sum;
    }
    return out;
}

// SNR (dB) of `output` against `clean` with the best delay and gain: the whole-sample delay
// (0 .. max_delay samples) with the strongest correlation, refined in eighths of a sample, and
// the output split into the part that follows the clean speech (its least-squares projection,
// the signal) and the rest (the noise). Resampling moves a signal by a fraction of a sample and
// a suppressor may change its level; neither counts as noise, and scaling the output alone
// changes nothing. Compares as much as both hold.
inline double snr_db_against(const std::vector<int16_t>& clean, const std::vector<int16_t>& output,
                             int max_delay) {
    if (output.size() <= static_cast<size_t>(max_delay))
        return -100.0;
    const size_t count = std::min(clean.size(), output.size() - max_delay);
    const int delay = best_delay(clean, output, count, max_delay);
    double clean_power = 0.0;
    for (size_t i = 0; i < count; ++i) {
        clean_power += double(clean[i]) * clean[i];
    }
    // The squared correlation coefficient r^2 of the best shift; SNR = r^2 / (1 - r^2).
    double best = 0.0;
    for (int eighth = -4; eighth <= 4; ++eighth) {
        const auto y = shifted(output, count, delay, eighth / 8.0);
        double cross = 0.0, own = 0.0;
        for (size_t i = 0; i < count; ++i) {
            cross += clean[i] * y[i];
            own += y[i] * y[i];
        }
        if (own > 0.0 && clean_power > 0.0) {
            best = std::max(best, cross * cross / (own * clean_power));
        }
    }
    return 10.0 * std::log10(std::max(best, 1e-12) / std::max(1.0 - best, 1e-12));
}

}  // namespace bench_sounds
