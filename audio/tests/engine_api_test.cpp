/*
 * Tests the audio engine's C API through the Engine fixture. It covers results for a null handle,
 * device name listing and copying, and the conversion and clamping of stored settings. It also
 * checks flag round trips, the state before open, and the open results with their error codes.
 * Engines are opened on the silent or WAV-file microphone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "audio_engine.h"
#include "engine_fixture.h"

namespace {

using audio_test::Engine;

TEST(AudioEngineApi, NullHandleResults) {
    uint8_t buffer[16];
    int length = sizeof buffer;
    int value = 0;
    uint16_t count = 0;
    uint32_t position = 0;
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    // Most calls give -1 for a null handle. The size queries give 0. Stop music, both music volume
    // calls, play effect and stop effect give 1.
    const Case cases[] = {
        {"open", mfx_audio_stream_open(nullptr), -1},
        {"close", mfx_audio_stream_close(nullptr), -1},
        {"counts", mfx_audio_stream_get_line_in_dev_counts(nullptr), -1},
        {"name",
         mfx_audio_stream_get_line_in_dev_name(nullptr, 0, reinterpret_cast<char*>(buffer),
                                               &length),
         -1},
        {"device id", mfx_audio_stream_set_line_in_dev_id(nullptr, 0), -1},
        {"rate", mfx_audio_stream_set_sample_rate(nullptr, 44100), -1},
        {"interval", mfx_audio_stream_set_sample_interval(nullptr, 20), -1},
        {"channels", mfx_audio_stream_set_channels(nullptr, 1), -1},
        {"encode type", mfx_audio_stream_set_encode_type(nullptr, 1), -1},
        {"bit rate", mfx_audio_stream_set_encode_bit_rate(nullptr, 1), -1},
        {"sample bytes", mfx_audio_stream_get_sample_output_buffer_bytes(nullptr), 0},
        {"encode bytes", mfx_audio_stream_get_encode_output_buffer_bytes(nullptr), 0},
        {"aac enable", mfx_audio_stream_set_aac_stream_output_enable(nullptr, 1), -1},
        {"aac enable get", mfx_audio_stream_get_aac_stream_output_enable(nullptr, &value), -1},
        {"noise", mfx_audio_stream_set_noise_reduction_enable(nullptr, 1), -1},
        {"voice volume", mfx_audio_stream_set_voice_volume(nullptr, 50), -1},
        {"voice scale", mfx_audio_stream_set_voice_volume_scale(nullptr, 1.0f), -1},
        {"music cache", mfx_audio_stream_get_music_cache_num(nullptr, &count), -1},
        {"voice wait", mfx_audio_stream_wait_one_voice_stream(nullptr, buffer, &length, 1), -1},
        {"music wait",
         mfx_audio_stream_wait_one_music_stream(nullptr, buffer, &length, &value, &position, 1),
         -1},
        {"aac wait",
         mfx_audio_stream_wait_one_aac_stream(nullptr, buffer, &length, &value, &value, &position,
                                              1),
         -1},
        {"play music", mfx_audio_stream_play_music(nullptr, "x.mp3"), -1},
        {"stop music", mfx_audio_stream_stop_music(nullptr), 1},
        {"music volume", mfx_audio_stream_set_music_volume(nullptr, 5), 1},
        {"music volume get", mfx_audio_stream_get_music_volume(nullptr, &value), 1},
        {"music duration", mfx_audio_stream_get_music_duration(nullptr), -1},
        {"file duration", mfx_audio_stream_get_music_file_duration(nullptr), -1},
        {"play effect", mfx_audio_stream_play_effect(nullptr, "x.wav"), 1},
        {"stop effect", mfx_audio_stream_stop_effect(nullptr), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    // The buffer time is a double, so it is checked apart from the int table.
    EXPECT_EQ(mfx_audio_stream_get_encode_output_buffer_times(nullptr), 0.0);
    // destroy must accept a null handle.
    mfx_audio_stream_destroy(nullptr);
}

TEST(AudioEngineApi, DeviceNamesNeedAListingFirst) {
    Engine engine;
    char name[64];
    int length = sizeof name;
    // No listing has been made yet, so even index 0 gives -2; calling get_line_in_dev_counts makes
    // the listing.
    EXPECT_EQ(mfx_audio_stream_get_line_in_dev_name(engine.get(), 0, name, &length), -2);
    const int count = mfx_audio_stream_get_line_in_dev_counts(engine.get());
    ASSERT_GE(count, 2);
    // An index outside 0..count-1 gives -2, a null buffer gives -1.
    EXPECT_EQ(mfx_audio_stream_get_line_in_dev_name(engine.get(), count, name, &length), -2);
    EXPECT_EQ(mfx_audio_stream_get_line_in_dev_name(engine.get(), -1, name, &length), -2);
    EXPECT_EQ(mfx_audio_stream_get_line_in_dev_name(engine.get(), count - 1, nullptr, &length), -1);
    ASSERT_EQ(mfx_audio_stream_get_line_in_dev_name(engine.get(), count - 1, name, &length), 0);
    EXPECT_STREQ(name, "Silent Microphone");
    // length comes back as 18: the 17 characters of the name plus its terminating zero.
    EXPECT_EQ(length, 18);
}

TEST(AudioEngineApi, NameBufferLengthsCutTheName) {
    Engine engine;
    const int count = mfx_audio_stream_get_line_in_dev_counts(engine.get());
    const std::string full = "Silent Microphone";
    struct Case {
        int length;
        int copied;
        std::string text;
    };
    // length goes in as the buffer size and comes back as the bytes copied: 17 and 5 copy that
    // many characters, 0 copies nothing, and 100 copies all 18 bytes.
    const Case cases[] = {{17, 17, full}, {5, 5, "Silen"}, {0, 0, ""}, {100, 18, full}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        char name[128];
        // Filling with '#' shows which bytes the call wrote.
        std::memset(name, '#', sizeof name);
        int length = c.length;
        ASSERT_EQ(mfx_audio_stream_get_line_in_dev_name(engine.get(), count - 1, name, &length), 0);
        EXPECT_EQ(length, c.copied);
        // Only the expected text length is compared; the byte after the copy is checked below.
        EXPECT_EQ(std::string(name, c.text.size()), c.text);
        // Without room for it the terminating zero is not written.
        if (c.copied <= static_cast<int>(full.size())) {
            EXPECT_EQ(name[c.copied], '#');
        } else {
            EXPECT_EQ(name[full.size()], '\0');
        }
    }
}

TEST(AudioEngineApi, StoredValuesAreConvertedAndClamped) {
    Engine engine;
    auto* stream = engine.get();
    // A requested encode type 4 is stored as 5; HeAacRequestIsServedAsAacLc checks what open then
    // builds.
    ASSERT_EQ(mfx_audio_stream_set_encode_type(stream, 4), 0);
    EXPECT_EQ(stream->encode_type, 5);
    const std::pair<unsigned, int> volumes[] = {
        {150, 100}, {static_cast<unsigned>(-5), 100}, {50, 50}, {0, 0}};
    for (const auto& [level, stored] : volumes) {
        SCOPED_TRACE(level);
        int value = -1;
        ASSERT_EQ(mfx_audio_stream_set_music_volume(stream, level), 0);
        ASSERT_EQ(mfx_audio_stream_get_music_volume(stream, &value), 0);
        EXPECT_EQ(value, stored);
    }
    // Voice scale is clamped to the range 0 to 1.
    const std::pair<float, float> scales[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& [scale, stored] : scales) {
        SCOPED_TRACE(scale);
        ASSERT_EQ(mfx_audio_stream_set_voice_volume_scale(stream, scale), 0);
        // volume_in.scale() reads the stored scale straight from the stream struct.
        EXPECT_EQ(stream->volume_in.scale(), stored);
    }
    uint16_t cache = 0;
    ASSERT_EQ(mfx_audio_stream_set_music_cache_num(stream, 25), 0);
    ASSERT_EQ(mfx_audio_stream_get_music_cache_num(stream, &cache), 0);
    EXPECT_EQ(cache, 25);
    EXPECT_EQ(mfx_audio_stream_set_voice_volume(stream, 50), 0);  // line not open: logged only
}

TEST(AudioEngineApi, FlagsAreStoredAndReported) {
    Engine engine;
    auto* stream = engine.get();
    using Setter = int (*)(mfx_audio_stream*, int);
    using Getter = int (*)(mfx_audio_stream*, int*);
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        int initial;
    };
    // Each case pairs a setter with its getter; the loop checks the start value, then round-trips
    // 7, 0 and 1.
    const Case cases[] = {
        {"aac output", mfx_audio_stream_set_aac_stream_output_enable,
         mfx_audio_stream_get_aac_stream_output_enable, 1},
        {"echo", mfx_audio_stream_set_echo_cancellation_enable,
         mfx_audio_stream_get_echo_cancellation_enable, 0},
        {"noise", mfx_audio_stream_set_noise_reduction_enable,
         mfx_audio_stream_get_noise_reduction_enable, 0},
        {"music detach", mfx_audio_stream_set_music_stream_detach,
         mfx_audio_stream_get_music_stream_detach, 0},
        {"effect detach", mfx_audio_stream_set_effect_stream_detach,
         mfx_audio_stream_get_effect_stream_detach, 0},
        {"voice detach", mfx_audio_stream_set_voice_stream_detach,
         mfx_audio_stream_get_voice_stream_detach, 0},
        {"mixed detach", mfx_audio_stream_set_mixed_voice_stream_detach,
         mfx_audio_stream_get_mixed_voice_stream_detach, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int value = -1;
        ASSERT_EQ(c.get(stream, &value), 0);
        // AAC output starts enabled; every other flag starts disabled.
        EXPECT_EQ(value, c.initial);
        for (const int flag : {7, 0, 1}) {
            ASSERT_EQ(c.set(stream, flag), 0);
            ASSERT_EQ(c.get(stream, &value), 0);
            // Any nonzero flag, such as 7, is reported back as 1.
            EXPECT_EQ(value, flag != 0 ? 1 : 0);
        }
    }
}

TEST(AudioEngineApi, BeforeOpenNothingIsAvailable) {
    Engine engine;
    uint8_t config[64];
    // length starts at 99, so the test sees the call set it to 0.
    int length = 99;
    mfx_audio_stream_get_encode_audio_specific_config(engine.get(), config, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(mfx_audio_stream_get_sample_output_buffer_bytes(engine.get()), 0);
    EXPECT_EQ(mfx_audio_stream_get_encode_output_buffer_bytes(engine.get()), 0);
    EXPECT_EQ(mfx_audio_stream_get_encode_output_buffer_times(engine.get()), 0.0);
    EXPECT_EQ(mfx_audio_stream_get_music_duration(engine.get()), -1);
    // Unlike the null-handle case, stop_effect on an engine that is not open gives -1.
    EXPECT_EQ(mfx_audio_stream_stop_effect(engine.get()), -1);
}

TEST(AudioEngineApi, WaitOnAClosedEngineTimesOut) {
    Engine engine;
    uint8_t buffer[4096];
    int length = sizeof buffer;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mfx_audio_stream_wait_one_voice_stream(engine.get(), buffer, &length, 1500), -2);
    // The check asks for at least 1000 ms of the 1500 ms timeout rather than all of it; -2 is the
    // timeout result.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(AudioEngineApi, OpenReportsTheEncoderAndRefusesASecondOpen) {
    Engine engine;
    ASSERT_EQ(engine.open_on_silence(), 0);
    // 1764 bytes is one 20 ms block: 882 mono 16-bit samples at 44100 Hz.
    EXPECT_EQ(mfx_audio_stream_get_sample_output_buffer_bytes(engine.get()), 1764);
    EXPECT_EQ(mfx_audio_stream_get_encode_output_buffer_bytes(engine.get()), 768);
    // An AAC frame of 1024 samples at 44100 Hz lasts about 23.22 ms.
    EXPECT_NEAR(mfx_audio_stream_get_encode_output_buffer_times(engine.get()),
                1024 * 1000.0 / 44100, 1e-9);
    uint8_t config[64];
    int length = 0;
    mfx_audio_stream_get_encode_audio_specific_config(engine.get(), config, &length);
    // AAC-LC, 44100 Hz (index 4), one channel (then the encoder's explicit "no SBR" extension).
    ASSERT_GE(length, 2);
    EXPECT_EQ(config[0], 0x12);
    EXPECT_EQ(config[1], 0x08);
    // -11 is the result for opening an engine that is already open; after close the sizes drop to
    // 0 and a new open succeeds.
    EXPECT_EQ(mfx_audio_stream_open(engine.get()), -11);
    EXPECT_EQ(mfx_audio_stream_close(engine.get()), 0);
    EXPECT_EQ(mfx_audio_stream_get_sample_output_buffer_bytes(engine.get()), 0);
    EXPECT_EQ(mfx_audio_stream_open(engine.get()), 0);
    EXPECT_EQ(mfx_audio_stream_close(engine.get()), 0);
}

TEST(AudioEngineApi, HeAacRequestIsServedAsAacLc) {
    Engine engine;
    engine.configure("Silent Microphone");
    mfx_audio_stream_set_encode_type(engine.get(), 4);
    ASSERT_EQ(mfx_audio_stream_open(engine.get()), 0);
    uint8_t config[64];
    int length = 0;
    mfx_audio_stream_get_encode_audio_specific_config(engine.get(), config, &length);
    ASSERT_GE(length, 2);
    // The top five bits of the first config byte hold the audio object type: 2, AAC-LC, though
    // type 4 was requested.
    EXPECT_EQ(config[0] >> 3, 2);  // audio object type 2
}

TEST(AudioEngineApi, OpenFailuresGiveTheirCodes) {
    struct Case {
        const char* name;
        int device_offset;  // from the silent device
        int channels;
        int rate_hz;
        int interval_ms;
        int expected;
    };
    // The silent device is last, so offset 1 is one past the list; 50 ms at 44100 Hz is 2205
    // samples or 4410 bytes, more than a block payload; seven channels give -4.
    const Case cases[] = {
        {"device index past the list", 1, 1, 44100, 20, -2},
        {"block larger than a payload", 0, 1, 44100, 50, -2},
        {"seven channels", 0, 7, 8000, 20, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        // Each case builds its own engine, so one failed open does not affect the next.
        engine.configure("Silent Microphone", c.channels);
        mfx_audio_stream_set_line_in_dev_id(
            engine.get(), engine.device_index("Silent Microphone") + c.device_offset);
        mfx_audio_stream_set_sample_rate(engine.get(), c.rate_hz);
        mfx_audio_stream_set_sample_interval(engine.get(), c.interval_ms);
        EXPECT_EQ(mfx_audio_stream_open(engine.get()), c.expected);
    }
}

TEST(AudioEngineApi, WavMicrophoneWithoutAFileFailsToOpen) {
    Engine engine;
    // A missing WAV file makes open fail with -2, the same code as a bad device index or block
    // size.
    EXPECT_EQ(engine.open_on_wav_microphone("/nonexistent/mic.wav"), -2);
}

}  // namespace
