/*
 * Tests the linear resampler through its public calls. `init(output rate, input rate, interval
 * ms)` fixes one input block length and one output block length, and each `process` call then
 * converts exactly one whole input block into one output block. The cases check the block counts,
 * the refusals of bad settings, of calls before `init` and of blocks of the wrong length, and
 * exact values on ramps showing a ten-input-sample delay. They also check round trips of a
 * constant and a tone, the copy made at equal rates, and that `reset` zeroes the history.
 */
#include <gtest/gtest.h>

#include <vector>

#include "linear_resampler.h"
#include "test_signals.h"

namespace {

using MFX::Audio::LinearResampler;
using preprocess_test::fit_tone;
using preprocess_test::sine;
using preprocess_test::to_pcm;

// Runs every block of `input` through `resampler` and collects the output; fails on a bad block.
std::vector<int16_t> run_blocks(LinearResampler& resampler, const std::vector<int16_t>& input) {
    std::vector<int16_t> output;
    const int block = resampler.input_count();
    // Only whole blocks are fed, so a trailing part shorter than `input_count()` is dropped and
    // adds no output.
    for (size_t begin = 0; begin + block <= input.size(); begin += block) {
        const int16_t* out = nullptr;
        // Starting at -1 makes a call that never writes the count fail the check below.
        int count = -1;
        EXPECT_TRUE(resampler.process(input.data() + begin, block, &out, &count));
        EXPECT_EQ(count, resampler.output_count());
        output.insert(output.end(), out, out + count);
    }
    return output;
}

std::vector<int16_t> ramp(int count, int step) {
    std::vector<int16_t> out(count);
    for (int n = 0; n < count; ++n) {
        // Sample n holds n * step, so an interpolated output can be checked against exact
        // arithmetic; the lengths used keep n * step inside int16_t.
        out[n] = static_cast<int16_t>(n * step);
    }
    return out;
}

// Block lengths are rate * interval / 1000, for example 44100 * 20 / 1000 = 882 and 16000 * 20 /
// 1000 = 320, so 60 input blocks must give exactly 60 output blocks.
TEST(LinearResampler, BlockCountsFollowRatesAndInterval) {
    struct Case {
        int input_rate_hz, output_rate_hz, interval_ms, input_count, output_count;
    };
    const Case cases[] = {
        {44100, 16000, 20, 882, 320},  {16000, 44100, 20, 320, 882}, {48000, 16000, 10, 480, 160},
        {16000, 48000, 40, 640, 1920}, {22050, 44100, 20, 441, 882}, {16000, 16000, 20, 320, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input_rate_hz << " -> " << c.output_rate_hz << " at "
                                        << c.interval_ms << " ms");
        LinearResampler resampler;
        // The output rate is the first argument, so 44100 -> 16000 is `init(16000, 44100, 20)`.
        ASSERT_TRUE(resampler.init(c.output_rate_hz, c.input_rate_hz, c.interval_ms));
        EXPECT_EQ(resampler.input_count(), c.input_count);
        EXPECT_EQ(resampler.output_count(), c.output_count);
        const auto input = to_pcm(sine(440.0, 8000.0, c.input_rate_hz, c.input_count * 60));
        EXPECT_EQ(run_blocks(resampler, input).size(), size_t(c.output_count) * 60);
    }
}

TEST(LinearResampler, RefusesRatesAndIntervalsThatAreNotPositive) {
    LinearResampler resampler;
    // Each call has exactly one argument that is zero or negative.
    EXPECT_FALSE(resampler.init(0, 44100, 20));
    EXPECT_FALSE(resampler.init(16000, -1, 20));
    EXPECT_FALSE(resampler.init(16000, 44100, 0));
}

TEST(LinearResampler, RefusesBlocksBeforeInit) {
    LinearResampler resampler;
    const std::vector<int16_t> input(882, 5);
    const int16_t* out = nullptr;
    int count = -1;
    EXPECT_FALSE(resampler.process(input.data(), 882, &out, &count));
    // A refused call still sets the count, here to 0.
    EXPECT_EQ(count, 0);
}

TEST(LinearResampler, DoubleRateInterpolatesHalfwayAndDelaysTenInputSamples) {
    LinearResampler resampler;
    ASSERT_TRUE(resampler.init(32000, 16000, 20));
    const auto output = run_blocks(resampler, ramp(2 * 320, 10));
    ASSERT_EQ(output.size(), 2u * 640);
    for (int k = 0; k < static_cast<int>(output.size()); ++k) {
        // Output k reads input sample k / 2 - 10 (zero history before the first block); odd
        // outputs lie halfway and round (10 n + 10 (n + 1) + 1) / 2 down to 10 n + 5.
        const int n = k / 2 - 10;
        // For example, k = 20 gives n = 0 and 0, k = 21 lies halfway between inputs 0 and 1 and
        // gives 5, and k = 23 gives 15.
        const int expected = n < 0 ? 0 : (k % 2 == 0 ? 10 * n : 10 * n + 5);
        ASSERT_EQ(output[k], expected) << "output " << k;
    }
}

TEST(LinearResampler, HalfRateTakesEverySecondSample) {
    LinearResampler resampler;
    ASSERT_TRUE(resampler.init(16000, 32000, 10));
    const auto output = run_blocks(resampler, ramp(3 * 320, 7));
    ASSERT_EQ(output.size(), 3u * 160);
    for (int k = 0; k < static_cast<int>(output.size()); ++k) {
        // Output k reads input 2k - 10: the same ten-input-sample delay. So k = 5 is the first
        // real sample (0) and k = 6 gives 7 * 2 = 14.
        const int n = 2 * k - 10;
        ASSERT_EQ(output[k], n < 0 ? 0 : 7 * n) << "output " << k;
    }
}

TEST(LinearResampler, ConstantSurvivesBothDirectionsExactly) {
    LinearResampler down, up;
    ASSERT_TRUE(down.init(16000, 44100, 20));
    ASSERT_TRUE(up.init(44100, 16000, 20));
    // Ten blocks at 44100 Hz become ten blocks at 16000 Hz and then ten again at 44100 Hz, so the
    // lengths match. The first 100 samples are skipped while the zero history ramps in.
    const std::vector<int16_t> input(882 * 10, -12345);
    const auto output = run_blocks(up, run_blocks(down, input));
    ASSERT_EQ(output.size(), input.size());
    for (size_t n = 100; n < output.size(); ++n) {
        ASSERT_EQ(output[n], -12345) << "sample " << n;
    }
}

TEST(LinearResampler, ToneSurvivesDownAndUpAtTheCaptureRate) {
    LinearResampler down, up;
    ASSERT_TRUE(down.init(16000, 44100, 20));
    ASSERT_TRUE(up.init(44100, 16000, 20));
    const auto input = to_pcm(sine(1000.0, 10000.0, 44100, 882 * 100));
    const auto low_rate = run_blocks(down, input);
    ASSERT_EQ(low_rate.size(), 320u * 100);
    // The fit starts one block in so that the zero history at the start does not lower the
    // amplitude.
    const auto fit_low = fit_tone(low_rate, 320, low_rate.size(), 1000.0, 16000);
    EXPECT_NEAR(fit_low.amplitude, 10000.0, 150.0);

    const auto output = run_blocks(up, low_rate);
    ASSERT_EQ(output.size(), input.size());
    const auto fit = fit_tone(output, 882, output.size(), 1000.0, 44100);
    EXPECT_NEAR(fit.amplitude, 10000.0, 250.0);
    // Linear interpolation leaves images well below the tone.
    EXPECT_LT(preprocess_test::to_db(fit.residual_power / (fit.amplitude * fit.amplitude / 2)),
              -25.0);
}

TEST(LinearResampler, BlockOfTheWrongLengthIsReported) {
    LinearResampler resampler;
    ASSERT_TRUE(resampler.init(16000, 44100, 20));
    const std::vector<int16_t> input(900, 100);
    const int16_t* out = nullptr;
    int count = -1;
    // A short block is refused but still reports a count, 309 for 850 samples. An over-long one
    // (883) reports 0, an empty block is accepted with no output, and a correct block still works
    // afterwards.
    EXPECT_FALSE(resampler.process(input.data(), 850, &out, &count));
    EXPECT_EQ(count, 309);
    EXPECT_FALSE(resampler.process(input.data(), 883, &out, &count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(resampler.process(input.data(), 0, &out, &count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(resampler.process(input.data(), 882, &out, &count));
    EXPECT_EQ(count, 320);
}

TEST(LinearResampler, EqualRatesCopyTheBlock) {
    LinearResampler resampler;
    ASSERT_TRUE(resampler.init(16000, 16000, 20));
    const auto input = ramp(320, 3);
    const int16_t* out = nullptr;
    int count = 0;
    ASSERT_TRUE(resampler.process(input.data(), 320, &out, &count));
    // At equal rates the output block holds exactly the input samples, with no delay.
    EXPECT_EQ(std::vector<int16_t>(out, out + count), input);
}

TEST(LinearResampler, ResetForgetsTheHistory) {
    LinearResampler resampler;
    // At 2x and 10 ms, 160 input samples give 320 outputs, and output k reads input k / 2 - 10.
    ASSERT_TRUE(resampler.init(32000, 16000, 10));
    const std::vector<int16_t> loud(160, 20000);
    const int16_t* out = nullptr;
    int count = 0;
    ASSERT_TRUE(resampler.process(loud.data(), 160, &out, &count));
    resampler.reset();
    ASSERT_TRUE(resampler.process(loud.data(), 160, &out, &count));
    // The first ten input samples' worth of output comes from the (zeroed) history.
    for (int k = 0; k < 19; ++k) {
        EXPECT_EQ(out[k], 0) << "output " << k;
    }
    // Output 19 lies halfway between the last zeroed history sample and the first loud one, so it
    // is left unchecked. Output 20 is the first loud input itself.
    EXPECT_EQ(out[20], 20000);
}

}  // namespace
