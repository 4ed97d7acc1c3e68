#include "wav_pcm.h"

#include <gtest/gtest.h>

#include "lumo_wav_writer.h"

namespace {

using lumo_sound_internal::convert_pcm;
using lumo_sound_internal::parse_wav_pcm;
using lumo_sound_internal::wav_pcm;

TEST(WavPcm, ParsesLayoutsWithExtraChunks) {
    const auto samples = lumo_test::ramp_samples(100);
    struct Case {
        const char* name;
        lumo_test::wav_layout layout;
    };
    const Case cases[] = {
        {"plain 44-byte header", {}},
        {"18-byte format chunk", {.format_chunk_18_bytes = true}},
        {"fact chunk", {.fact_chunk = true}},
        {"stereo 22050", {.sample_rate_hz = 22050, .channels = 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wav_pcm pcm;
        std::string error;
        ASSERT_TRUE(parse_wav_pcm(lumo_test::make_wav(samples, c.layout), pcm, error)) << error;
        EXPECT_EQ(pcm.sample_rate_hz, c.layout.sample_rate_hz);
        EXPECT_EQ(pcm.channels, c.layout.channels);
        EXPECT_EQ(pcm.samples, samples);
    }
}

TEST(WavPcm, DataLengthPastTheEndIsCutToTheBytesPresent) {
    const auto samples = lumo_test::ramp_samples(50);
    wav_pcm pcm;
    std::string error;
    ASSERT_TRUE(
        parse_wav_pcm(lumo_test::make_wav(samples, {.data_length_adjust = 1000}), pcm, error));
    EXPECT_EQ(pcm.samples, samples);
}

TEST(WavPcm, RefusesWhatIsNotSixteenBitPcm) {
    auto eight_bit = lumo_test::make_wav(lumo_test::ramp_samples(10));
    eight_bit[34] = 8;
    auto float_format = lumo_test::make_wav(lumo_test::ramp_samples(10));
    float_format[20] = 3;
    auto not_riff = lumo_test::make_wav(lumo_test::ramp_samples(10));
    not_riff[0] = 'X';
    const std::vector<uint8_t> truncated(not_riff.begin(), not_riff.begin() + 20);
    const std::vector<std::vector<uint8_t>> cases = {
        eight_bit, float_format, not_riff, truncated, {}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        wav_pcm pcm;
        std::string error;
        EXPECT_FALSE(parse_wav_pcm(cases[i], pcm, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(WavPcm, ConvertsChannelsAndRate) {
    wav_pcm stereo{.sample_rate_hz = 22050, .channels = 2, .samples = {100, 300, 200, 400}};
    const auto mono_44100 = convert_pcm(stereo, 44100, 1);
    EXPECT_EQ(mono_44100, (std::vector<int16_t>{200, 250, 300, 300}));
    const auto same = convert_pcm(stereo, 22050, 2);
    EXPECT_EQ(same, stereo.samples);
}

}  // namespace
