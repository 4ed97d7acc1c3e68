// Test signals and measurements shared by the preprocessing tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace preprocess_test {

inline std::vector<double> sine(double frequency_hz, double amplitude, int rate_hz, int count) {
    std::vector<double> out(count);
    for (int n = 0; n < count; ++n) {
        out[n] = amplitude * std::sin(2.0 * std::numbers::pi * frequency_hz * n / rate_hz);
    }
    return out;
}

inline std::vector<double> white_noise(double deviation, int count, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, deviation);
    std::vector<double> out(count);
    for (double& v : out) {
        v = normal(generator);
    }
    return out;
}

inline std::vector<int16_t> to_pcm(const std::vector<double>& signal) {
    std::vector<int16_t> out(signal.size());
    for (size_t n = 0; n < signal.size(); ++n) {
        out[n] = static_cast<int16_t>(std::lround(std::clamp(signal[n], -32768.0, 32767.0)));
    }
    return out;
}

inline std::vector<double> add(std::vector<double> a, const std::vector<double>& b) {
    for (size_t n = 0; n < a.size(); ++n) {
        a[n] += b[n];
    }
    return a;
}

// Least-squares fit of one sinusoid of known frequency to samples[begin, end): its amplitude and
// the mean power of what is left.
struct ToneFit {
    double amplitude = 0.0;
    double residual_power = 0.0;
};

template <typename Sample>
ToneFit fit_tone(const std::vector<Sample>& samples, size_t begin, size_t end, double frequency_hz,
                 int rate_hz) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t n = begin; n < end; ++n) {
        const double phase =
            2.0 * std::numbers::pi * frequency_hz * static_cast<double>(n) / rate_hz;
        const double s = std::sin(phase), c = std::cos(phase), x = samples[n];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x * s;
        xc += x * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    double residual = 0.0;
    for (size_t n = begin; n < end; ++n) {
        const double phase =
            2.0 * std::numbers::pi * frequency_hz * static_cast<double>(n) / rate_hz;
        const double e = samples[n] - a * std::sin(phase) - b * std::cos(phase);
        residual += e * e;
    }
    return {std::hypot(a, b), residual / static_cast<double>(end - begin)};
}

inline double to_db(double power_ratio) {
    return 10.0 * std::log10(power_ratio);
}

}  // namespace preprocess_test

namespace preprocess_test {

// A speech-like test: white noise all the time, a tone in bursts (0.3 s on, 0.3 s off) after a
// lead-in of noise alone, so that the suppressor can learn the noise between the "syllables".
struct BurstScene {
    static constexpr double kLeadInS = 1.0;
    static constexpr double kBurstS = 0.3;

    int rate_hz;
    double tone_hz;
    std::vector<double> tone;
    std::vector<double> noise;

    BurstScene(int rate, double frequency_hz, double amplitude, double deviation, double seconds)
        : rate_hz(rate),
          tone_hz(frequency_hz),
          tone(sine(frequency_hz, amplitude, rate, static_cast<int>(rate * seconds))),
          noise(white_noise(deviation, static_cast<int>(rate * seconds))) {
        for (size_t n = 0; n < tone.size(); ++n) {
            if (!tone_on(static_cast<double>(n) / rate)) {
                tone[n] = 0.0;
            }
        }
    }

    static bool tone_on(double t) {
        return t >= kLeadInS && std::fmod(t - kLeadInS, 2 * kBurstS) < kBurstS;
    }

    std::vector<int16_t> mixture() const { return to_pcm(add(tone, noise)); }

    // Tone amplitude kept (output over input, mean over the middle of every burst) and noise
    // power change in dB (output over input, in the middle of every gap after the first burst).
    // delay_samples: how late the output follows the input.
    template <typename Sample>
    std::pair<double, double> measure(const std::vector<Sample>& input,
                                      const std::vector<Sample>& output,
                                      size_t delay_samples) const {
        const size_t margin = static_cast<size_t>(0.06 * rate_hz);
        const size_t segment = static_cast<size_t>(kBurstS * rate_hz);
        double ratio_sum = 0.0;
        int bursts = 0;
        double noise_in = 0.0, noise_out = 0.0;
        for (size_t start = static_cast<size_t>(kLeadInS * rate_hz);
             start + 2 * segment + delay_samples <= output.size(); start += 2 * segment) {
            const auto in_fit =
                fit_tone(input, start + margin, start + segment - margin, tone_hz, rate_hz);
            const std::vector<Sample> shifted(output.begin() + delay_samples, output.end());
            const auto out_fit =
                fit_tone(shifted, start + margin, start + segment - margin, tone_hz, rate_hz);
            ratio_sum += out_fit.amplitude / in_fit.amplitude;
            ++bursts;
            for (size_t n = start + segment + margin; n < start + 2 * segment - margin; ++n) {
                noise_in += double(input[n]) * input[n];
                noise_out += double(output[n + delay_samples]) * output[n + delay_samples];
            }
        }
        return {ratio_sum / bursts, to_db(noise_out / noise_in)};
    }
};

}  // namespace preprocess_test
