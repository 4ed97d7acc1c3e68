/*
 * Tests the band-limit filter at 44100 Hz with a 7600 Hz cutoff and an 882-sample buffer. The
 * tests cover pass-band and stop-band gains from fitted tones, and the treble lift that makes up
 * for linear interpolation from 16000 Hz. They also check a delay of delay() samples, output that
 * does not depend on how the input is split into blocks, refusal of oversized or negative blocks,
 * and saturation at full scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "band_limit_filter.h"
#include "test_signals.h"

namespace {

using MFX::Audio::BandLimitFilter;
using preprocess_test::fit_tone;
using preprocess_test::sine;
using preprocess_test::to_db;
using preprocess_test::to_pcm;
using preprocess_test::white_noise;

constexpr int kRate = 44100;
// Twenty milliseconds at 44100 Hz.
constexpr int kBlock = 882;
constexpr double kCutoffHz = 7600.0;

// Runs `input` through a fresh filter in blocks of the given lengths, repeated in turn.
std::vector<int16_t> filter_in_blocks(const std::vector<int16_t>& input,
                                      const std::vector<int>& lengths) {
    BandLimitFilter filter(kRate, kCutoffHz, kBlock);
    std::vector<int16_t> output;
    size_t begin = 0;
    // turn cycles through the lengths in order; the last block is cut to whatever input is left,
    // and a 0 in lengths sends an empty block that must still return non-null.
    for (size_t turn = 0; begin < input.size(); ++turn) {
        const int count = static_cast<int>(
            std::min<size_t>(lengths[turn % lengths.size()], input.size() - begin));
        const int16_t* out = filter.process(input.data() + begin, count);
        EXPECT_NE(out, nullptr);
        output.insert(output.end(), out, out + count);
        begin += count;
    }
    return output;
}

TEST(BandLimitFilter, KeepsTheVoiceBandAndStopsWhatWouldFoldIntoIt) {
    struct Case {
        double frequency_hz, gain_db, tolerance_db;
    };
    // Pass band to about 6 kHz; from 9 kHz up (which would fold below 7 kHz at 16000 Hz) stopped.
    const Case cases[] = {{200.0, 0.0, 0.05},   {1000.0, 0.0, 0.05},  {3000.0, 0.0, 0.05},
                          {6000.0, 0.0, 0.3},   {9000.0, -60.0, 6.0}, {12000.0, -60.0, 6.0},
                          {18000.0, -60.0, 6.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz");
        const auto input = to_pcm(sine(c.frequency_hz, 20000.0, kRate, kBlock * 50));
        const auto output = filter_in_blocks(input, {kBlock});
        const auto fit = fit_tone(output, kBlock, output.size(), c.frequency_hz, kRate);
        const double gain_db = to_db(fit.amplitude * fit.amplitude / (20000.0 * 20000.0));
        // Stop-band cases only need to fall below -54 dB, while pass-band cases must be within the
        // tolerance on both sides.
        if (c.gain_db < -20.0) {
            EXPECT_LT(gain_db, c.gain_db + c.tolerance_db);
        } else {
            EXPECT_NEAR(gain_db, c.gain_db, c.tolerance_db);
        }
    }
}

TEST(BandLimitFilter, MakesUpTheTrebleLinearInterpolationLoses) {
    // Linear interpolation between samples at 16000 Hz keeps sinc^2(f / 16000) of a tone at f;
    // the filter gives the inverse up to 6 kHz.
    for (double frequency_hz : {1000.0, 3000.0, 4000.0, 5500.0}) {
        SCOPED_TRACE(testing::Message() << frequency_hz << " Hz");
        // Built with 16000 as its fourth argument, the rate whose interpolation loss is checked
        // below.
        BandLimitFilter filter(kRate, kCutoffHz, kBlock, 16000.0);
        const auto input = to_pcm(sine(frequency_hz, 10000.0, kRate, kBlock * 30));
        std::vector<int16_t> output;
        for (size_t begin = 0; begin < input.size(); begin += kBlock) {
            const int16_t* out = filter.process(input.data() + begin, kBlock);
            output.insert(output.end(), out, out + kBlock);
        }
        const auto fit = fit_tone(output, kBlock, output.size(), frequency_hz, kRate);
        const double x = std::numbers::pi * frequency_hz / 16000.0;
        // At 5500 Hz, x is about 1.08 and the droop about 0.67, so the output amplitude must be
        // about 15000 for the product to reach 1.
        const double droop = std::pow(std::sin(x) / x, 2);
        EXPECT_NEAR(fit.amplitude * droop / 10000.0, 1.0, 0.02);
    }
}

TEST(BandLimitFilter, DelaysByHalfItsLengthAndJoinsBlocksOfAnyLength) {
    const auto input = to_pcm(white_noise(3000.0, kBlock * 20));
    const auto whole = filter_in_blocks(input, {kBlock});
    // Blocks of 1, 300, 882, 0, 17 and 564 samples must give output identical to whole blocks,
    // sample for sample.
    const auto uneven = filter_in_blocks(input, {1, 300, kBlock, 0, 17, 564});
    EXPECT_EQ(uneven, whole);
    // A 500 Hz tone comes out delay() samples late: the residual against the shifted input is
    // far below the tone.
    const auto tone = to_pcm(sine(500.0, 10000.0, kRate, kBlock * 20));
    const auto out = filter_in_blocks(tone, {kBlock});
    double error = 0.0, power = 0.0;
    // Starting one block in skips the filter's start-up.
    for (size_t n = kBlock; n < tone.size(); ++n) {
        const double e = double(out[n]) - tone[n - BandLimitFilter::delay()];
        error += e * e;
        power += double(tone[n]) * tone[n];
    }
    // The residual must be more than 50 dB below the tone power.
    EXPECT_LT(to_db(error / power), -50.0);
}

TEST(BandLimitFilter, RefusesBlocksLongerThanItsBufferAndSaturates) {
    BandLimitFilter filter(kRate, kCutoffHz, kBlock);
    const std::vector<int16_t> longer(kBlock + 1, 100);
    // One sample over the buffer is refused, and so is a negative count below.
    EXPECT_EQ(filter.process(longer.data(), kBlock + 1), nullptr);
    EXPECT_EQ(filter.process(longer.data(), -1), nullptr);
    // A full-scale square wave overshoots at its edges; the output saturates instead of wrapping.
    std::vector<int16_t> square(kBlock);
    for (int n = 0; n < kBlock; ++n) {
        // Square wave with a period of 200 samples at the two extremes of the int16 range.
        square[n] = (n / 100) % 2 ? -32768 : 32767;
    }
    const int16_t* out = filter.process(square.data(), kBlock);
    ASSERT_NE(out, nullptr);
    for (int n = BandLimitFilter::delay() + 100; n < kBlock; n += 100) {
        // Twenty samples after each delayed edge, the output must share the sign of the delayed
        // input; an overshoot that wrapped around would flip it.
        EXPECT_GE(out[n + 20] * square[n + 20 - BandLimitFilter::delay()], 0) << n;
    }
}

}  // namespace
