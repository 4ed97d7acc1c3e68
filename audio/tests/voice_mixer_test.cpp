/*
 * Checks VoiceMixer's three sample mixers on short int16 buffers. mix_frame picks fixed weights by
 * which of music and effect are present, while mix2 and mix3 take caller weights and a capacity
 * and return the output length or -1. Each weighted term is truncated toward zero on its own
 * before the sum, so expected values are built term by term.
 */
#include "voice_mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using MFX::Audio::MixInput;
using MFX::Audio::VoiceMixer;

// Only the vector's data pointer is kept, so the vector must outlive the MixInput.
MixInput input(const std::vector<int16_t>& samples) {
    return {samples.data(), static_cast<int32_t>(samples.size())};
}

TEST(VoiceMixer, FrameMixesUseTheFixedWeights) {
    const std::vector<int16_t> voice = {1000, -1000, 32767, -32768, 7};
    const std::vector<int16_t> music = {500, 500, -32768, 32767, 3};
    const std::vector<int16_t> effect = {-300, 300, 32767, 32767, 9};
    const std::vector<int16_t> none;
    struct Case {
        const char* name;
        const std::vector<int16_t>& music;
        const std::vector<int16_t>& effect;
        std::vector<int16_t> expected;
    };
    // In the voice and music row, sample 7 with music 3 gives 0.7 × 7 = 4.9, truncated to 4, plus
    // 0.3 × 3 = 0.9, truncated to 0, so 4; the -32768 terms truncate toward zero, to -22937 and
    // -9830.
    const Case cases[] = {
        {"voice alone", none, none, voice},
        // trunc(0.7 v) + trunc(0.3 m)
        {"voice and music", music, none, {700 + 150, -700 + 150, 22936 - 9830, -22937 + 9830, 4}},
        // trunc(0.7 v) + trunc(0.3 e)
        {"voice and effect", none, effect, {700 - 90, -700 + 90, 22936 + 9830, -22937 + 9830, 6}},
        // trunc(0.4 v) + trunc(0.3 e) + trunc(0.3 m)
        {"all three",
         music,
         effect,
         {400 - 90 + 150, -400 + 90 + 150, 13106 + 9830 - 9830, -13107 + 9830 + 9830, 2 + 2 + 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 2048 is only the capacity; the returned count of 5 is the input length.
        std::vector<int16_t> out(2048);
        const int32_t count =
            VoiceMixer::mix_frame(input(voice), input(c.music), input(c.effect), out.data(), 2048);
        ASSERT_EQ(count, 5);
        out.resize(count);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(VoiceMixer, MusicAtVolumeFiftyEntersTheMixAtThreeTenths) {
    // A music sample of 1000 at volume 50 reaches the mix as 500 and leaves it as 150.
    const std::vector<int16_t> voice = {0};
    const std::vector<int16_t> music = {500};
    int16_t out[1];
    ASSERT_EQ(VoiceMixer::mix_frame(input(voice), input(music), {}, out, 1), 1);
    EXPECT_EQ(out[0], 150);
}

TEST(VoiceMixer, TwoInputMixTakesTheLongerLength) {
    const std::vector<int16_t> longer = {100, 100, 100, 100};
    const std::vector<int16_t> shorter = {10, 10};
    std::vector<int16_t> out(8);
    // Past the shorter input only the longer one counts: 0.5 × 10 + 1.0 × 100 = 105 for two
    // samples, then 100.
    ASSERT_EQ(VoiceMixer::mix2(input(shorter), 0.5, input(longer), 1.0, out.data(), 8), 4);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4),
              (std::vector<int16_t>{105, 105, 100, 100}));
    // A capacity of 3, below the 4 samples needed, returns -1 instead of a partial mix.
    EXPECT_EQ(VoiceMixer::mix2(input(longer), 1.0, input(shorter), 1.0, out.data(), 3), -1);
}

TEST(VoiceMixer, ThreeInputMixWithUnequalLengthsLeavesOneInputOut) {
    const std::vector<int16_t> voice = {1000, 1000};
    const std::vector<int16_t> music_same = {1000, 1000};
    const std::vector<int16_t> music_other = {1000};
    const std::vector<int16_t> effect_other = {1000, 1000, 1000};
    std::vector<int16_t> out(8);
    // Effect length differs: voice and music only.
    ASSERT_EQ(VoiceMixer::mix3(input(voice), 0.4, input(music_same), 0.3, input(effect_other), 0.3,
                               out.data(), 8),
              2);
    // The weights are applied as given, not rescaled: 0.4 × 1000 + 0.3 × 1000 = 700.
    EXPECT_EQ(out[0], 700);
    // Voice and music differ: voice and effect only (the effect is longer).
    ASSERT_EQ(VoiceMixer::mix3(input(voice), 0.4, input(music_other), 0.3, input(effect_other), 0.3,
                               out.data(), 8),
              3);
    // The voice ends after two samples, so the third sample is the effect alone: 0.3 × 1000 = 300.
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 3),
              (std::vector<int16_t>{700, 700, 300}));
}

TEST(VoiceMixer, WeightsAboveOneOutputTheVoiceUnchanged) {
    const std::vector<int16_t> voice = {1234, -5};
    const std::vector<int16_t> other = {1000, 1000};
    std::vector<int16_t> out(2);
    ASSERT_EQ(
        VoiceMixer::mix3(input(voice), 0.5, input(other), 0.3, input(other), 0.3, out.data(), 2),
        2);
    // 0.5 + 0.3 + 0.3 = 1.1 exceeds one, so the voice is copied and the other inputs are ignored.
    EXPECT_EQ(out, voice);
}

}  // namespace
