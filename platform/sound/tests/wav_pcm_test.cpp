/*
 * Tests parse_wav_pcm on files from make_wav, some altered byte by byte, and pcm_loop on a
 * four-sample stereo file small enough to trace each output by hand. Parsing must accept the
 * header variants make_wav can write and cut an overlong data length, and refuse anything but
 * 16-bit PCM at a usable rate, with an error text.
 */
#include "wav_pcm.h"

#include <gtest/gtest.h>

#include "lumo_wav_writer.h"

namespace {

using lumo_sound_internal::parse_wav_pcm;
using lumo_sound_internal::pcm_loop;
using lumo_sound_internal::wav_pcm;

TEST(WavPcm, ParsesLayoutsWithExtraChunks) {
    const auto samples = lumo_test::ramp_samples(100);
    struct Case {
        const char* name;
        lumo_test::wav_layout layout;
    };
    // Every variant holds the same 100 ramp samples, which must come back unchanged; in stereo
    // they are 50 frames.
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
    // Bytes 34 and 20 of make_wav's header are the bits-per-sample and format fields of the
    // 16-byte format chunk.
    eight_bit[34] = 8;
    auto float_format = lumo_test::make_wav(lumo_test::ramp_samples(10));
    float_format[20] = 3;
    auto not_riff = lumo_test::make_wav(lumo_test::ramp_samples(10));
    not_riff[0] = 'X';
    // Twenty bytes end just after the format chunk's size, before any of its fields.
    const std::vector<uint8_t> truncated(not_riff.begin(), not_riff.begin() + 20);
    // A data chunk shorter than one frame: one byte of a 16-bit sample.
    auto no_whole_frame = lumo_test::make_wav({}, {.data_length_adjust = 1});
    no_whole_frame.push_back(0x11);
    // The empty image must be refused with an error too.
    const std::vector<std::vector<uint8_t>> cases = {eight_bit, float_format,   not_riff,
                                                     truncated, no_whole_frame, {}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        wav_pcm pcm;
        std::string error;
        EXPECT_FALSE(parse_wav_pcm(cases[i], pcm, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(WavPcm, RefusesRatesNoCaptureFormatIsConvertedFrom) {
    const struct {
        int rate_hz;
        bool usable;
    } cases[] = {{1, false},     {7999, false},   {8000, true},
                 {192000, true}, {192001, false}, {1000000000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate_hz);
        wav_pcm pcm;
        std::string error;
        const auto file =
            lumo_test::make_wav(lumo_test::ramp_samples(10), {.sample_rate_hz = c.rate_hz});
        EXPECT_EQ(c.usable, parse_wav_pcm(file, pcm, error));
        // A success must also leave error empty.
        EXPECT_EQ(c.usable, error.empty()) << error;
    }
}

std::vector<int16_t> read_loop(pcm_loop& loop, size_t frames, int channels) {
    std::vector<int16_t> out(frames * channels);
    loop.read(out.data(), frames);
    return out;
}

TEST(WavPcm, ConvertsChannelsAndRateBlockByBlockAcrossTheLoop) {
    const wav_pcm stereo{.sample_rate_hz = 22050, .channels = 2, .samples = {100, 300, 200, 400}};
    // Frames (100,300) and (200,400) average to mono 200 and 300; at 44100 Hz the step is half a
    // frame, so positions 0, 0.5 and 1 give 200, 250 and 300.
    pcm_loop mono_44100(stereo, 44100, 1);
    EXPECT_EQ(read_loop(mono_44100, 3, 1), (std::vector<int16_t>{200, 250, 300}));
    // The position carries over: 1.5 mixes frame 1 with the wrapped frame 0 into 250, then 2, 2.5,
    // 3 and 3.5 give 200, 250, 300 and 250.
    EXPECT_EQ(read_loop(mono_44100, 5, 1), (std::vector<int16_t>{250, 200, 250, 300, 250}));
    pcm_loop same(stereo, 22050, 2);
    EXPECT_EQ(read_loop(same, 3, 2), (std::vector<int16_t>{100, 300, 200, 400, 100, 300}));
    // A block longer than the file wraps more than once.
    EXPECT_EQ(read_loop(same, 5, 2),
              (std::vector<int16_t>{200, 400, 100, 300, 200, 400, 100, 300, 200, 400}));
    pcm_loop down(stereo, 11025, 2);
    // At 11025 Hz the step is 2, so both output frames land on frame 0, and its mono 200 fills
    // both channels.
    EXPECT_EQ(read_loop(down, 2, 2), (std::vector<int16_t>{200, 200, 200, 200}));
}

}  // namespace
