/*
 * Tests the WAV handling behind EffectClip. parse_wave_layout finds the data chunk and sample rate
 * in headers built by make_wav, and refuses headers that are inconsistent or not RIFF/WAVE.
 * EffectClip hands out the data in fixed-size chunks, zero-padding the last one.
 */
#include "effect_clip.h"

#include <gtest/gtest.h>

#include "lumo_test_support.h"
#include "lumo_wav_writer.h"

namespace {

using MFX::Audio::EffectClip;
using MFX::Audio::parse_wave_layout;

TEST(EffectClip, HeaderLayoutsAreFound) {
    const auto samples = lumo_test::ramp_samples(10);
    struct Case {
        const char* name;
        lumo_test::wav_layout layout;
        uint32_t data_offset;
    };
    // Data offsets are 44 for the plain header, 2 more for an 18-byte format chunk and 12 more for
    // a fact chunk, so 58 with both.
    const Case cases[] = {
        {"44-byte header", {}, 44},
        {"18-byte format chunk", {.format_chunk_18_bytes = true}, 46},
        {"fact chunk", {.fact_chunk = true}, 56},
        {"18-byte format and fact", {.format_chunk_18_bytes = true, .fact_chunk = true}, 58},
        {"22050 Hz", {.sample_rate_hz = 22050}, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = parse_wave_layout(lumo_test::make_wav(samples, c.layout));
        ASSERT_TRUE(layout.valid);
        EXPECT_EQ(layout.data_offset, c.data_offset);
        // Ten 16-bit samples are 20 data bytes in every layout.
        EXPECT_EQ(layout.data_bytes, 20u);
        EXPECT_EQ(layout.sample_rate_hz, c.layout.sample_rate_hz);
    }
}

TEST(EffectClip, LyingOrForeignHeadersAreRefused) {
    const auto samples = lumo_test::ramp_samples(10);
    auto not_riff = lumo_test::make_wav(samples);
    not_riff[0] = 'X';
    auto not_wave = lumo_test::make_wav(samples);
    // Byte 8 is where the WAVE form type follows the RIFF tag and size.
    not_wave[8] = 'X';
    // The two data-length cases claim more bytes than the file holds, one more or a huge amount;
    // the 30-byte case ends inside the header.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"data length one byte past the end",
         lumo_test::make_wav(samples, {.data_length_adjust = 1})},
        {"huge data length", lumo_test::make_wav(samples, {.data_length_adjust = 0x7FFFFF00})},
        {"not RIFF", not_riff},
        {"not WAVE", not_wave},
        {"too short", std::vector<uint8_t>(not_riff.begin(), not_riff.begin() + 30)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_wave_layout(bytes).valid);
        EXPECT_FALSE(EffectClip::from_bytes(bytes).has_data());
    }
}

TEST(EffectClip, ChunksFollowTheDataAndTheLastIsZeroPadded) {
    // 1864 samples fill two 882-sample chunks of 1764 bytes and leave 100 for a third chunk, whose
    // remaining 782 samples must read as zero.
    const auto samples = lumo_test::ramp_samples(882 * 2 + 100);
    auto clip = EffectClip::from_bytes(lumo_test::make_wav(samples));
    ASSERT_TRUE(clip.has_data());
    std::vector<int16_t> chunk(882);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(clip.take_chunk(reinterpret_cast<uint8_t*>(chunk.data()), 882 * 2));
        for (int i = 0; i < 882; ++i) {
            const size_t at = n * 882 + i;
            ASSERT_EQ(chunk[i], at < samples.size() ? samples[at] : 0) << "sample " << i;
        }
    }
    // After the third chunk the clip is finished, and a further take_chunk fails.
    EXPECT_TRUE(clip.finished());
    EXPECT_FALSE(clip.take_chunk(reinterpret_cast<uint8_t*>(chunk.data()), 882 * 2));
}

TEST(EffectClip, MissingFileHasNoData) {
    lumo_test::TempDir dir;
    EXPECT_FALSE(EffectClip::load(dir.file("none.wav")).has_data());
    lumo_test::write_file(dir.file("ok.wav"), lumo_test::make_wav(lumo_test::ramp_samples(4)));
    EXPECT_TRUE(EffectClip::load(dir.file("ok.wav")).has_data());
}

}  // namespace
