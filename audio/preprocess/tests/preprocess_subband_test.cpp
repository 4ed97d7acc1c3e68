/*
 * Tests the DCT-IV/DST-IV transform and the lapped subband analysis and synthesis banks for frame
 * sizes from 2 to 640. Each `analyse` call takes one new frame of n samples and, with the frame
 * kept from the call before, produces n real and n imaginary band values. These values are checked
 * against a direct windowed sum over the 2n samples. Passing the bands unchanged to `synthesise`
 * must return the input one frame late. When the frame size changes, both banks must restart with
 * an empty overlap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dct_iv.h"
#include "rad_ans_subband.h"

namespace {

using MFX::Audio::CRadAns_SbAnal;
using MFX::Audio::CRadAns_SbSynth;
using MFX::Audio::DctIv;

std::vector<float> random_frames(int count, unsigned seed) {
    std::mt19937 generator(seed);
    // A fixed seed makes every run see the same frames, and the range keeps values small enough
    // for the absolute tolerances used.
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> out(count);
    for (float& v : out) {
        v = uniform(generator);
    }
    return out;
}

// The lapped transforms written out as sums over the 2N windowed samples.
void direct_mclt(const std::vector<double>& block, int n, std::vector<double>& real,
                 std::vector<double>& imaginary) {
    real.assign(n, 0.0);
    imaginary.assign(n, 0.0);
    // The sine window over 2n samples with scale sqrt(2 / n) is the normalisation the analysis
    // must reproduce. The cosine sum gives the real part and the sine sum the imaginary part.
    const double scale = std::sqrt(2.0 / n);
    for (int k = 0; k < n; ++k) {
        for (int t = 0; t < 2 * n; ++t) {
            const double window = std::sin((t + 0.5) * std::numbers::pi / (2.0 * n));
            // The n / 2 term is the usual MDCT phase offset. Both parts share it, so they differ
            // only in cosine versus sine.
            const double angle = std::numbers::pi / n * (t + 0.5 + n / 2.0) * (k + 0.5);
            real[k] += scale * window * block[t] * std::cos(angle);
            imaginary[k] += scale * window * block[t] * std::sin(angle);
        }
    }
}

class LappedTransform : public testing::TestWithParam<int> {};

TEST_P(LappedTransform, TypeFourTransformsAreTheirOwnInverseUpToHalfTheSize) {
    const int n = GetParam();
    DctIv transform(n);
    const auto input = random_frames(n, 1);
    std::vector<float> once(n), twice(n);
    transform.dct(input.data(), once.data());
    transform.dct(once.data(), twice.data());
    for (int k = 0; k < n; ++k) {
        // Applying either transform twice gives the input scaled by n / 2. The tolerance grows
        // with n because rounding errors add up over more terms.
        ASSERT_NEAR(twice[k], input[k] * n / 2.0f, 1e-3f * n) << "dct " << k;
    }
    transform.dst(input.data(), once.data());
    transform.dst(once.data(), twice.data());
    for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(twice[k], input[k] * n / 2.0f, 1e-3f * n) << "dst " << k;
    }
}

TEST_P(LappedTransform, AnalysisIsTheWindowedMdctAndMdstOfTwoFrames) {
    const int n = GetParam();
    const auto signal = random_frames(3 * n, 2);
    CRadAns_SbAnal analysis;
    std::vector<float> real(n), imaginary(n);
    std::vector<double> expected_real, expected_imaginary;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        analysis.analyse(signal.data() + frame * n, n, real.data(), imaginary.data());
        std::vector<double> block(2 * n, 0.0);
        for (int t = 0; t < 2 * n; ++t) {
            // The expected block is the previous frame followed by the current one. Before the
            // first frame, that previous frame is zeros, which matches an analysis bank that
            // starts with empty history.
            const int index = (frame - 1) * n + t;
            block[t] = index >= 0 ? signal[index] : 0.0;
        }
        direct_mclt(block, n, expected_real, expected_imaginary);
        for (int k = 0; k < n; ++k) {
            ASSERT_NEAR(real[k], expected_real[k], 1e-4) << "band " << k;
            ASSERT_NEAR(imaginary[k], expected_imaginary[k], 1e-4) << "band " << k;
        }
    }
}

TEST_P(LappedTransform, UnitGainsGiveTheInputDelayedByOneFrame) {
    const int n = GetParam();
    constexpr int kFrames = 12;
    const auto signal = random_frames(kFrames * n, 3);
    CRadAns_SbAnal analysis;
    CRadAns_SbSynth synthesis;
    std::vector<float> real(n), imaginary(n), output(n);
    for (int frame = 0; frame < kFrames; ++frame) {
        analysis.analyse(signal.data() + frame * n, n, real.data(), imaginary.data());
        synthesis.synthesise(real.data(), imaginary.data(), n, output.data());
        for (int t = 0; t < n; ++t) {
            // Frame f of output reproduces frame f - 1 of input. Frame 0 is silence because the
            // overlap starts empty.
            const float expected = frame == 0 ? 0.0f : signal[(frame - 1) * n + t];
            ASSERT_NEAR(output[t], expected, 2e-6f) << "frame " << frame << " sample " << t;
        }
    }
}

// The size 2 is the smallest frame the banks are run at. The name generator labels each instance,
// for example N320.
INSTANTIATE_TEST_SUITE_P(FrameSizes, LappedTransform, testing::Values(320, 160, 640, 80, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "N" + std::to_string(info.param);
                         });

TEST(LappedTransformSize, BanksRebuildWhenTheFrameSizeChanges) {
    CRadAns_SbAnal analysis;
    CRadAns_SbSynth synthesis;
    std::vector<float> real(320), imaginary(320), output(320);
    // Two frames at 320 fill the overlap, so the switch below starts from a bank holding data of
    // the old size.
    const auto long_frames = random_frames(2 * 320, 4);
    for (int frame = 0; frame < 2; ++frame) {
        analysis.analyse(long_frames.data() + frame * 320, 320, real.data(), imaginary.data());
        synthesis.synthesise(real.data(), imaginary.data(), 320, output.data());
    }
    // A new size starts with an empty overlap: the first output is silence, the second the
    // first frame of the new size.
    const auto short_frames = random_frames(2 * 160, 5);
    analysis.analyse(short_frames.data(), 160, real.data(), imaginary.data());
    synthesis.synthesise(real.data(), imaginary.data(), 160, output.data());
    for (int t = 0; t < 160; ++t) {
        ASSERT_NEAR(output[t], 0.0f, 1e-6f);
    }
    analysis.analyse(short_frames.data() + 160, 160, real.data(), imaginary.data());
    synthesis.synthesise(real.data(), imaginary.data(), 160, output.data());
    for (int t = 0; t < 160; ++t) {
        ASSERT_NEAR(output[t], short_frames[t], 2e-6f);
    }
}

}  // namespace
