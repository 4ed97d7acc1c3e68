/*
 * Tests the noise suppressor's parts and the AGC module around them at 16 kHz with 20 ms frames of
 * 320 samples. The LSA gain table is checked against the exponential-integral formula at and
 * between its geometric points and at both held ends. The noise-smoothing factor, the level clamp
 * and gain floor, and the level handling of `CRad_agc_ans` are checked directly. The DC high-pass
 * and the speech-likelihood detector are checked on synthetic tones, noise and pulses. `AGCModule`
 * is run frame by frame: it must refuse wrong lengths, keep a tone while cutting noise, and add
 * one frame of delay only when suppression is on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "agc_module.h"
#include "dc_high_pass.h"
#include "lsa_gain.h"
#include "rad_agc_ans.h"
#include "rad_ans_internal.h"
#include "speech_likelihood.h"
#include "test_signals.h"

namespace {

using MFX::Audio::AGCModule;
using MFX::Audio::CRad_agc_ans;
using MFX::Audio::CRadANS_internal;
using MFX::Audio::DcHighPass;
using MFX::Audio::LsaGainTable;
using MFX::Audio::SpeechLikelihood;
using preprocess_test::add;
using preprocess_test::fit_tone;
using preprocess_test::sine;
using preprocess_test::to_db;
using preprocess_test::to_pcm;
using preprocess_test::white_noise;

constexpr int kRate = 16000;
constexpr int kFrame = 320;

const LsaGainTable& gain_table() {
    // Every test reads the same shared table instance.
    return LsaGainTable::shared();
}

double exact_lsa_gain(double v) {
    // `std::expint` is Ei, and -Ei(-v) equals E1(v) for positive v, so this is exp(E1(v) / 2), the
    // exact value the table approximates.
    return std::exp(0.5 * -std::expint(-v));
}

// Runs `input` through `module` frame by frame.
std::vector<int16_t> run_frames(AGCModule& module, const std::vector<int16_t>& input) {
    std::vector<int16_t> output(input.size());
    for (size_t begin = 0; begin + kFrame <= input.size(); begin += kFrame) {
        // Only whole frames are processed, so the samples of any trailing partial frame stay zero
        // in the output.
        EXPECT_TRUE(module.process(input.data() + begin, kFrame, output.data() + begin));
    }
    return output;
}

TEST(LsaGainTable, PointsGrowByTwentyPercentFromTheFirst) {
    EXPECT_FLOAT_EQ(gain_table().point(0), 1.358648e-15f);
    // With a ratio of 1.2, the last point is point(0) * 1.2^202, about 13.42.
    EXPECT_NEAR(gain_table().point(202), 13.41895f, 1e-4f);
    for (int j = 1; j < LsaGainTable::kPoints; ++j) {
        ASSERT_NEAR(gain_table().point(j) / gain_table().point(j - 1), 1.2f, 1e-5f);
    }
}

TEST(LsaGainTable, EndsAreHeldOutsideTheTable) {
    // Below the first point the table holds its first value (about 2.03e7). From point 202 upward
    // it holds 1.
    EXPECT_FLOAT_EQ(gain_table().evaluate(0.0f), 20328520.0f);
    EXPECT_FLOAT_EQ(gain_table().evaluate(1e-20f), 20328520.0f);
    EXPECT_FLOAT_EQ(gain_table().evaluate(gain_table().point(202)), 1.0f);
    EXPECT_FLOAT_EQ(gain_table().evaluate(1000.0f), 1.0f);
    EXPECT_NEAR(gain_table().evaluate(gain_table().point(0)), 20328520.0f, 20.0f);
}

TEST(LsaGainTable, FollowsTheExponentialIntegralAtAndBetweenPoints) {
    // The points stop at 201 so that `point(j + 1)` stays inside the table.
    for (int j : {0, 50, 150, 180, 195, 201}) {
        SCOPED_TRACE(testing::Message() << "point " << j);
        const float v = gain_table().point(j);
        EXPECT_NEAR(gain_table().evaluate(v) / exact_lsa_gain(v), 1.0, 1e-5);
        const float next = gain_table().point(j + 1);
        const float middle = 0.5f * (v + next);
        // Linear between the points, and close to the function itself.
        EXPECT_NEAR(gain_table().evaluate(middle),
                    0.5 * (gain_table().evaluate(v) + gain_table().evaluate(next)),
                    1e-4 * gain_table().evaluate(v));
        EXPECT_NEAR(gain_table().evaluate(middle) / exact_lsa_gain(middle), 1.0, 0.01);
    }
}

TEST(CRadANS_internal, NoiseAdaptsFastestWhenSpeechIsUnlikely) {
    // The factor is 0.95 + 0.05 * T(p). The expected T values are about 0.047 at p = 0.0001, 0.5
    // at 0.151, 0.953 at 0.301 and 1 at 0.9999, so the factor grows with the speech probability.
    EXPECT_NEAR(CRadANS_internal::noise_smoothing(0.0001f), 0.95f + 0.05f * 0.047426f, 1e-6f);
    EXPECT_NEAR(CRadANS_internal::noise_smoothing(0.151f), 0.975f, 1e-6f);  // T(15) = 0.5
    EXPECT_NEAR(CRadANS_internal::noise_smoothing(0.301f), 0.95f + 0.05f * 0.952574f, 1e-6f);
    EXPECT_NEAR(CRadANS_internal::noise_smoothing(0.9999f), 1.0f, 1e-6f);
}

TEST(CRadANS_internal, FloorFollowsTheLevelAndLevelsAreClamped) {
    struct Case {
        int level, expected_level;
        double floor_db;
    };
    // Levels are clamped to 0..4, and the floor falls 3.01 dB per level from -9 dB. For example,
    // level 4 gives -9 - 4 * 3.01 = -21.04 dB.
    const Case cases[] = {{-3, 0, -9.0},  {0, 0, -9.0},   {1, 1, -12.01},
                          {2, 2, -15.02}, {4, 4, -21.04}, {9, 4, -21.04}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        const CRadANS_internal suppressor(kRate, 20, c.level);
        EXPECT_EQ(suppressor.level(), c.expected_level);
        EXPECT_NEAR(suppressor.floor_db(), c.floor_db, 1e-9);
        // The gain floor is the floor in dB turned into an amplitude ratio. At level 2 that is
        // 10^(-15.02 / 20), about 0.1774.
        EXPECT_NEAR(suppressor.gain_floor(), std::pow(10.0, c.floor_db / 20.0), 1e-6);
        EXPECT_EQ(suppressor.frame_samples(), kFrame);
    }
    EXPECT_NEAR(CRadANS_internal(kRate, 20, 2).gain_floor(), 0.1774, 1e-4);
}

TEST(CRad_agc_ans, StartsAtLevelOneAndRebuildsTheSuppressorPerLevel) {
    CRad_agc_ans agc_ans(kRate, 20, true, false);
    EXPECT_EQ(agc_ans.frame_samples(), kFrame);
    EXPECT_EQ(agc_ans.suppressor().level(), 1);
    EXPECT_NEAR(agc_ans.suppressor().floor_db(), -12.01, 1e-9);
    // Each `set_level` gives a suppressor with the new level, clamped like the direct constructor,
    // so 7 becomes 4.
    agc_ans.set_level(2);
    EXPECT_EQ(agc_ans.suppressor().level(), 2);
    EXPECT_NEAR(agc_ans.suppressor().floor_db(), -15.02, 1e-9);
    agc_ans.set_level(7);
    EXPECT_EQ(agc_ans.suppressor().level(), 4);
}

TEST(DcHighPass, RemovesOffsetAndKeepsTheVoiceBand) {
    struct Case {
        double frequency_hz, gain_db, tolerance_db;
    };
    const Case cases[] = {{20.0, -6.2, 0.3}, {50.0, -0.1, 0.1}, {1000.0, -0.1, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz");
        DcHighPass filter;
        // Three seconds are filtered, and the fit uses only the last two so that the filter's
        // start-up is excluded.
        auto samples = to_pcm(sine(c.frequency_hz, 10000.0, kRate, kRate * 3));
        filter.process(samples.data(), static_cast<int>(samples.size()));
        const auto fit = fit_tone(samples, kRate, samples.size(), c.frequency_hz, kRate);
        EXPECT_NEAR(20.0 * std::log10(fit.amplitude / 10000.0), c.gain_db, c.tolerance_db);
    }
    // A constant offset is held down by 40 dB.
    DcHighPass filter;
    std::vector<int16_t> offset(kRate, 10000);
    filter.process(offset.data(), kRate);
    // 10000 falling to about 100 after one second is the 40 dB drop stated above.
    EXPECT_NEAR(offset.back(), 100, 1);
}

TEST(DcHighPass, OvershootSaturatesInsteadOfWrapping) {
    DcHighPass filter;
    std::vector<int16_t> step(400, -32768);
    // The jump from -32768 to 32767 makes the filter output overshoot full scale. The check
    // requires the result to be clamped rather than wrapped to a negative value.
    std::fill(step.begin() + 200, step.end(), 32767);
    filter.process(step.data(), 400);
    EXPECT_EQ(step[200], 32767);
}

TEST(SpeechLikelihood, VoicedToneScoresAboveNoiseAndStaysInRange) {
    // A harmonic tone with a 100 Hz fundamental is strongly periodic inside one frame.
    auto voiced = sine(100.0, 6000.0, kRate, kRate * 2);
    voiced = add(voiced, sine(200.0, 3000.0, kRate, kRate * 2));
    voiced = add(voiced, sine(300.0, 2000.0, kRate, kRate * 2));
    const auto tone = to_pcm(voiced);
    const auto noise = to_pcm(white_noise(3000.0, kRate * 2));
    // The tone and the noise use separate detectors, so neither one's history affects the other.
    SpeechLikelihood tone_detector(kFrame, 320), noise_detector(kFrame, 320);
    double tone_sum = 0.0, noise_sum = 0.0;
    int frames = 0;
    for (size_t begin = 0; begin + kFrame <= tone.size(); begin += kFrame, ++frames) {
        const float p_tone = tone_detector.estimate(tone.data() + begin);
        const float p_noise = noise_detector.estimate(noise.data() + begin);
        ASSERT_GE(p_tone, 0.0001f);
        ASSERT_LE(p_tone, 0.9999f);
        ASSERT_GE(p_noise, 0.0001f);
        ASSERT_LE(p_noise, 0.9999f);
        tone_sum += p_tone;
        noise_sum += p_noise;
    }
    // Every probability lies within 0.0001..0.9999. Only the averages separate the harmonic tone
    // (above 0.45) from the white noise (below 0.2).
    EXPECT_GT(tone_sum / frames, 0.45);
    EXPECT_LT(noise_sum / frames, 0.2);
}

TEST(SpeechLikelihood, PeriodReachingIntoThePreviousFrameIsFound) {
    // A pulse every 250 samples: the matching lag pairs most of the frame with the samples of the
    // frame before, so it is found only when the history holds that frame.
    std::vector<double> pulses(kRate * 2, 0.0);
    for (size_t n = 0; n < pulses.size(); ++n) {
        const size_t phase = n % 250;
        pulses[n] =
            phase < 40 ? 12000.0 * std::exp(-double(phase) / 8.0) * std::cos(0.6 * phase) : 0.0;
    }
    const auto voiced = to_pcm(pulses);
    SpeechLikelihood detector(kFrame, 320);
    double sum = 0.0;
    int frames = 0;
    for (size_t begin = 0; begin + kFrame <= voiced.size(); begin += kFrame) {
        const float p = detector.estimate(voiced.data() + begin);
        // Only the second second is scored, so the detector has seen many periods before it is
        // judged.
        if (begin >= size_t{kRate}) {
            sum += p;
            ++frames;
        }
    }
    EXPECT_GT(sum / frames, 0.5);
}

TEST(SpeechLikelihood, LoudOnsetAfterSilenceIsClampedBelowOne) {
    SpeechLikelihood detector(kFrame, 320);
    const std::vector<int16_t> silence(kFrame, 0);
    for (int i = 0; i < 3; ++i) {
        detector.estimate(silence.data());
    }
    std::vector<int16_t> square(kFrame);
    for (int n = 0; n < kFrame; ++n) {
        // The wave flips every 40 samples, a full-scale period of 80 samples, after three frames
        // of silence.
        square[n] = (n / 40) % 2 == 0 ? 32767 : -32768;
    }
    const float p = detector.estimate(square.data());
    EXPECT_GT(p, 0.5f);
    EXPECT_LE(p, 0.9999f);
}

TEST(AGCModule, IsNamedAgcAndRefusesFramesOfAnotherLength) {
    AGCModule module(kRate, 20, true, false);
    EXPECT_EQ(module.name(), "AGC");
    EXPECT_EQ(module.frame_samples(), kFrame);
    const std::vector<int16_t> input(kFrame + 1, 1000);
    std::vector<int16_t> output(kFrame + 1, 77);
    EXPECT_FALSE(module.process(input.data(), kFrame + 1, output.data()));
    EXPECT_FALSE(module.process(input.data(), kFrame - 1, output.data()));
    // A refused frame leaves every output sample untouched, still 77.
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](int16_t v) { return v == 77; }));
}

TEST(AGCModule, WithoutSuppressionOnlyDitherAndHighPassTouchTheVoice) {
    AGCModule module(kRate, 20, false, false);
    const auto input = to_pcm(sine(1000.0, 10000.0, kRate, kRate * 2));
    const auto output = run_frames(module, input);
    // No frame of delay: the output follows the input sample by sample, within the dither and
    // the small phase shift of the high-pass at 1 kHz.
    const auto fit = fit_tone(output, kRate / 2, output.size(), 1000.0, kRate);
    EXPECT_NEAR(20.0 * std::log10(fit.amplitude / 10000.0), -0.1, 0.02);
    EXPECT_LT(fit.residual_power, 20.0);
    double largest_step = 0.0;
    for (size_t n = kRate / 2; n < output.size(); ++n) {
        largest_step = std::max(largest_step, std::abs(double(output[n]) - input[n]));
    }
    EXPECT_LT(largest_step, 400.0);
}

TEST(AGCModule, DigitalSilenceStaysNearZeroWithSuppression) {
    AGCModule module(kRate, 20, true, false);
    module.set_level(2);
    const std::vector<int16_t> silence(kRate * 3, 0);
    const auto output = run_frames(module, silence);
    double power = 0.0;
    int largest = 0;
    // The first second is skipped. After it, every sample must stay within 4 and the mean power
    // below 1.
    for (size_t n = kRate; n < output.size(); ++n) {
        power += double(output[n]) * output[n];
        largest = std::max(largest, std::abs(int{output[n]}));
    }
    EXPECT_LE(largest, 4);
    EXPECT_LT(power / double(output.size() - kRate), 1.0);
}

TEST(AGCModule, ToneInWhiteNoiseKeepsTheToneAndLosesNoise) {
    struct Case {
        double tone_amplitude, noise_deviation;
    };
    const Case cases[] = {{3000.0, 1000.0}, {3000.0, 2000.0}, {8000.0, 500.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tone " << c.tone_amplitude << " noise " << c.noise_deviation);
        const preprocess_test::BurstScene scene(kRate, 1000.0, c.tone_amplitude, c.noise_deviation,
                                                8.0);
        const auto input = scene.mixture();
        AGCModule module(kRate, 20, true, false);
        module.set_level(2);
        const auto output = run_frames(module, input);
        // The output is measured one frame late because suppression adds a frame of delay. The
        // tone must keep 85-110% of its amplitude, and the noise in the gaps must drop by more
        // than 10 dB.
        const auto [tone_kept, noise_change_db] = scene.measure(input, output, kFrame);
        EXPECT_GT(tone_kept, 0.85);
        EXPECT_LT(tone_kept, 1.1);
        EXPECT_LT(noise_change_db, -10.0);
    }
}

TEST(AGCModule, SuppressionDelaysTheVoiceByOneFrame) {
    AGCModule module(kRate, 20, true, false);
    module.set_level(4);
    std::vector<int16_t> click(kFrame * 4, 0);
    click[kFrame + 100] = 20000;
    const auto output = run_frames(module, click);
    const auto peak = std::max_element(output.begin(), output.end(), [](int16_t a, int16_t b) {
        return std::abs(a) < std::abs(b);
    });
    // The click at sample 420 must peak at 740, exactly one 320-sample frame later.
    EXPECT_EQ(peak - output.begin(), 2 * kFrame + 100);
}

}  // namespace

namespace {

double energy(const int16_t* samples, int count) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return sum;
}

// After loud noise the floor is high; a much quieter frame is then pulled down, never lifted
// above what came in.
TEST(Suppressor, AQuietFrameAfterLoudNoiseIsNotAmplified) {
    CRadANS_internal suppressor(kRate, 20, 2);
    const auto noise = to_pcm(white_noise(3000.0, kFrame * 60));
    const auto quiet = to_pcm(white_noise(20.0, kFrame * 12, 11));
    std::vector<int16_t> out(kFrame);
    for (int f = 0; f < 60; ++f)
        suppressor.process_frame(&noise[f * kFrame], out.data());
    for (int f = 0; f < 12; ++f) {
        SCOPED_TRACE(f);
        suppressor.process_frame(&quiet[f * kFrame], out.data());
        // The output is the frame before; from the second quiet frame on it is quiet input.
        if (f >= 2) {
            // Because of the one-frame delay, output f is compared with quiet input frame f - 1,
            // and its energy may not exceed that frame's.
            EXPECT_LE(energy(out.data(), kFrame), energy(&quiet[(f - 1) * kFrame], kFrame));
        }
    }
}

}  // namespace
