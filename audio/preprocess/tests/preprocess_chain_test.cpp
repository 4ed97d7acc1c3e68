/*
 * Tests the whole preprocessing chain at a 44100 Hz capture rate with 20 ms blocks. Without
 * suppression a tone comes back at its level, and with suppression a tone in noise bursts keeps
 * its level while the noise drops. Nothing above the processing band folds into the voice band,
 * and the voice band comes back level. Blocks of the wrong length and a missing rate or interval
 * are refused, and input already at 16000 Hz skips the resampling.
 */
#include "preprocess_chain.h"

#include <gtest/gtest.h>

#include <vector>

#include "band_limit_filter.h"
#include "test_signals.h"

namespace {

using MFX::Audio::PreprocessChain;
using preprocess_test::fit_tone;
using preprocess_test::sine;
using preprocess_test::to_db;
using preprocess_test::to_pcm;

constexpr int kCaptureRate = 44100;
constexpr int kBlock = 882;

std::vector<int16_t> run_chain(PreprocessChain& chain, const std::vector<int16_t>& input) {
    std::vector<int16_t> output;
    // Only whole blocks are fed, and each must succeed and return exactly one block; a trailing
    // partial block is dropped.
    for (size_t begin = 0; begin + kBlock <= input.size(); begin += kBlock) {
        const int16_t* out = nullptr;
        int count = 0;
        EXPECT_EQ(chain.process(input.data() + begin, kBlock, &out, &count),
                  PreprocessChain::Result::ok);
        EXPECT_EQ(count, kBlock);
        output.insert(output.end(), out, out + count);
    }
    return output;
}

TEST(PreprocessChain, WithoutSuppressionTheToneComesBackAtTheCaptureRate) {
    PreprocessChain chain(kCaptureRate, 20, false);
    // One 20 ms block at the capture rate, 882 samples.
    EXPECT_EQ(chain.output_count(), kBlock);
    const auto input = to_pcm(sine(700.0, 9000.0, kCaptureRate, kBlock * 100));
    const auto output = run_chain(chain, input);
    ASSERT_EQ(output.size(), input.size());
    const auto fit = fit_tone(output, kCaptureRate, output.size(), 700.0, kCaptureRate);
    EXPECT_NEAR(fit.amplitude, 9000.0, 200.0);
    // The residual must be 25 dB below the tone's power, amplitude squared over 2.
    EXPECT_LT(to_db(fit.residual_power / (fit.amplitude * fit.amplitude / 2)), -25.0);
}

TEST(PreprocessChain, ToneInNoiseIsCleanedAtTheCaptureRate) {
    PreprocessChain chain(kCaptureRate, 20, true);
    const preprocess_test::BurstScene scene(kCaptureRate, 700.0, 4000.0, 1500.0, 8.0);
    const auto input = scene.mixture();
    const auto output = run_chain(chain, input);
    // One frame in the suppressor, ten samples in each resampler and the two band-limit filters.
    const size_t delay = kBlock + 10 + 28 + 2 * MFX::Audio::BandLimitFilter::delay();
    const auto [tone_kept, noise_change_db] = scene.measure(input, output, delay);
    EXPECT_GT(tone_kept, 0.8);
    EXPECT_LT(tone_kept, 1.1);
    EXPECT_LT(noise_change_db, -10.0);
}

// Content above half the processing rate would fold back into the voice band when going down to
// 16000 Hz (12 kHz lands at 4 kHz) and the way back up would add images above 8 kHz; neither
// reaches the output.
TEST(PreprocessChain, NothingFoldsIntoTheVoiceBandAcrossTheRateChange) {
    struct Case {
        double frequency_hz, folded_hz;
    };
    // Going down to 16000 Hz, 10 kHz folds to 16000 - 10000 = 6000 Hz and 20 kHz to 20000 - 16000
    // = 4000 Hz.
    const Case cases[] = {{12000.0, 4000.0}, {10000.0, 6000.0}, {20000.0, 4000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz");
        // A fresh chain for each case, so no filter or resampler state carries over between them.
        PreprocessChain chain(kCaptureRate, 20, false);
        const auto input = to_pcm(sine(c.frequency_hz, 10000.0, kCaptureRate, kBlock * 50));
        const auto output = run_chain(chain, input);
        const auto folded = fit_tone(output, kBlock * 5, output.size(), c.folded_hz, kCaptureRate);
        // For the 10000 input, -40 dB means a folded amplitude below 100.
        EXPECT_LT(to_db(folded.amplitude * folded.amplitude / (10000.0 * 10000.0)), -40.0);
        // Whatever is left, at any frequency, is far below the input.
        EXPECT_LT(to_db(folded.residual_power / (10000.0 * 10000.0 / 2)), -35.0);
    }
}

// Linear interpolation from 16000 Hz loses treble (a 5 kHz tone would come back 3 dB low); the
// band limit after the way up makes it up, so the voice band comes back level.
TEST(PreprocessChain, TheVoiceBandComesBackLevel) {
    for (double frequency_hz : {300.0, 1000.0, 2500.0, 4000.0, 5000.0}) {
        SCOPED_TRACE(testing::Message() << frequency_hz << " Hz");
        // A fresh chain for each frequency; every tone must come back within 0.6 dB.
        PreprocessChain chain(kCaptureRate, 20, false);
        const auto voice = to_pcm(sine(frequency_hz, 10000.0, kCaptureRate, kBlock * 50));
        const auto output = run_chain(chain, voice);
        const auto kept = fit_tone(output, kBlock * 5, output.size(), frequency_hz, kCaptureRate);
        EXPECT_NEAR(to_db(kept.amplitude * kept.amplitude / (10000.0 * 10000.0)), 0.0, 0.6);
    }
}

TEST(PreprocessChain, BlockOfTheWrongLengthFailsTheDownResampling) {
    PreprocessChain chain(kCaptureRate, 20, true);
    const std::vector<int16_t> input(kBlock + 10, 500);
    const int16_t* out = nullptr;
    int count = 0;
    // Blocks 30 samples short and 10 samples long both fail at the down-resampling step; the
    // correct block that follows still succeeds, so a refusal leaves the chain usable.
    EXPECT_EQ(chain.process(input.data(), kBlock - 30, &out, &count),
              PreprocessChain::Result::down_resample_failed);
    EXPECT_EQ(chain.process(input.data(), kBlock + 10, &out, &count),
              PreprocessChain::Result::down_resample_failed);
    EXPECT_EQ(chain.process(input.data(), kBlock, &out, &count), PreprocessChain::Result::ok);
}

TEST(PreprocessChain, MissingRateOrIntervalRefusesEveryBlock) {
    struct Case {
        int sample_rate_hz, interval_ms;
    };
    // Zero and negative values of each setting in turn.
    const Case cases[] = {{0, 20}, {kCaptureRate, 0}, {-44100, 20}, {kCaptureRate, -20}};
    const std::vector<int16_t> input(kBlock, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample_rate_hz << " Hz, " << c.interval_ms << " ms");
        PreprocessChain chain(c.sample_rate_hz, c.interval_ms, true);
        const int16_t* out = nullptr;
        int count = 0;
        // Only a non-ok result is required, not a particular failure code.
        EXPECT_NE(chain.process(input.data(), kBlock, &out, &count), PreprocessChain::Result::ok);
    }
}

TEST(PreprocessChain, ProcessingRateInputSkipsTheResampling) {
    // At 16000 Hz a 20 ms block is 320 samples.
    PreprocessChain chain(16000, 20, false);
    EXPECT_EQ(chain.output_count(), 320);
    const auto input = to_pcm(sine(500.0, 5000.0, 16000, 320 * 20));
    std::vector<int16_t> output;
    for (size_t begin = 0; begin < input.size(); begin += 320) {
        const int16_t* out = nullptr;
        int count = 0;
        ASSERT_EQ(chain.process(input.data() + begin, 320, &out, &count),
                  PreprocessChain::Result::ok);
        output.insert(output.end(), out, out + count);
    }
    const auto fit = fit_tone(output, 3200, output.size(), 500.0, 16000);
    // The tolerance of 60 on 5000 (1.2 %) is tighter than the 200 on 9000 allowed for the
    // resampled path.
    EXPECT_NEAR(fit.amplitude, 5000.0, 60.0);
}

}  // namespace
