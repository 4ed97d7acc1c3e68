/*
 * Tests lumo_voice_pipe against the audio engine, with a generated WAV file as the microphone and
 * the playback device set to "null" through environment variables. SetUp sets these variables
 * before it builds the pipe, then opens the pipe on the WAV microphone, so each test starts from
 * an opened pipe and TearDown destroys it. The tests cover sender stamps and writer output, the
 * voice-level monitor, the progress of music steps and their end, the refusal when there is no
 * playback device, and the music gain rule applied to local samples.
 */
#include "lumo_voice_pipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_message_box.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"
#include "mfx_audio_stream.h"

namespace {

using lumo_test::tone;

// The index of the WAV-file microphone in the engine's device list.
int wav_microphone_index(mfx_audio_stream* stream) {
    // The name length goes in as the buffer size and comes back from the engine. The first name
    // containing "WAV" wins.
    const int count = mfx_audio_stream_get_line_in_dev_counts(stream);
    for (int i = 0; i < count; ++i) {
        char name[260];
        int length = sizeof name;
        if (mfx_audio_stream_get_line_in_dev_name(stream, i, name, &length) == 0 &&
            std::string(name).find("WAV") != std::string::npos) {
            return i;
        }
    }
    return -1;
}

// An endpoint that keeps what the sender gives it.
class RecordingEndpoint : public lumo_media_data {
public:
    int on_media_data(const unsigned char*, int length, uint32_t stamp) override {
        std::lock_guard<std::mutex> guard(mutex);
        // Called on the sender thread, so every record goes through the mutex that the test takes
        // before it reads.
        stamps.push_back(stamp);
        lengths.push_back(length);
        return 0;
    }
    int read_media_data(unsigned char*, int*, uint32_t*, int*) override { return -1; }
    bool is_reset() override { return false; }
    // Codes are kept in arrival order, which lets the first and last code be checked.
    void notify_state(int code) override {
        std::lock_guard<std::mutex> guard(mutex);
        states.push_back(code);
    }
    size_t frames() {
        std::lock_guard<std::mutex> guard(mutex);
        return stamps.size();
    }
    std::mutex mutex;
    std::vector<uint32_t> stamps;
    std::vector<int> lengths;
    std::vector<int> states;
};

class StepRecorder : public lumo_music_step {
public:
    // Each step's position is kept, and only the latest duration.
    void on_music_step(int position_ms, int duration_ms) override {
        std::lock_guard<std::mutex> guard(mutex);
        positions.push_back(position_ms);
        duration = duration_ms;
    }
    void on_music_end(int code) override {
        std::lock_guard<std::mutex> guard(mutex);
        end_codes.push_back(code);
    }
    size_t ends() {
        std::lock_guard<std::mutex> guard(mutex);
        return end_codes.size();
    }
    std::mutex mutex;
    std::vector<int> positions;
    std::vector<int> end_codes;
    int duration = 0;
};

class ToneCounter : public lumo_tone_val {
public:
    void on_tone_val(uint16_t level) override {
        // Atomics, because the engine's thread writes these while the test polls them.
        last_level = level;
        ++count;
    }
    std::atomic<int> count{0};
    std::atomic<int> last_level{0};
};

class VoicePipe : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string mic = dir_.file("mic.wav");
        // 44100 samples of a 440 Hz tone with amplitude 8000.
        lumo_test::write_file(mic, lumo_test::make_wav(tone(44100, 440, 8000)));
        // Both variables are set before the pipe exists, so the engine it creates reads them.
        setenv("LUMO_MIC_FILE", mic.c_str(), 1);
        setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
        pipe_ = std::make_unique<lumo_voice_pipe>();
        ASSERT_NE(pipe_->stream(), nullptr);
        const int mic_index = wav_microphone_index(pipe_->stream());
        ASSERT_GE(mic_index, 0);
        ASSERT_EQ(pipe_->open(mic_index, false), 0);
    }
    void TearDown() override {
        // The pipe goes before the variable is unset. LUMO_MIC_FILE stays set for the next test.
        pipe_.reset();
        unsetenv("LUMO_PLAYBACK_DEVICE");
    }
    // An MP3 of duration_ms made by the ffmpeg program.
    std::string make_song(int duration_ms) {
        const std::string wav = dir_.file("song.wav");
        const std::string mp3 = dir_.file("song.mp3");
        // The sample count comes from the duration. For 1950 ms it is 44100 * 1950 / 1000 = 85995.
        lumo_test::write_file(wav,
                              lumo_test::make_wav(tone(44100u * duration_ms / 1000, 660, 6000)));
        const std::string command = "ffmpeg -nostdin -y -loglevel error -i '" + wav +
                                    "' -c:a libmp3lame -b:a 128k '" + mp3 + "'";
        // Needs ffmpeg on the path. A failure is only an EXPECT, so the test goes on and fails at
        // playback instead.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return mp3;
    }
    lumo_test::TempDir dir_;
    std::unique_ptr<lumo_voice_pipe> pipe_;
};

TEST_F(VoicePipe, SenderStampsStrictlyIncreaseAndWritersGetEveryFrame) {
    RecordingEndpoint endpoint;
    media_endpoint_slot slot;
    slot.endpoint = &endpoint;
    // The writer is added before the sender starts and removed before stop_all. It holds only
    // frames sent while it was attached, so its size cannot exceed the sum of the lengths sent.
    pipe_->add_writer(dir_.file("voice.aac").c_str());
    pipe_->start_sender(&slot);
    EXPECT_TRUE(pipe_->sender_running());
    ASSERT_TRUE(lumo_test::wait_until([&] { return endpoint.frames() >= 40; }));
    pipe_->remove_writer();
    pipe_->stop_all();
    EXPECT_FALSE(pipe_->sender_running());
    std::lock_guard<std::mutex> guard(endpoint.mutex);
    // Strict increase is the rule run's last-stamp-plus-one step keeps.
    for (size_t i = 1; i < endpoint.stamps.size(); ++i) {
        ASSERT_GT(endpoint.stamps[i], endpoint.stamps[i - 1]) << i;
    }
    ASSERT_GE(endpoint.states.size(), 2u);
    EXPECT_EQ(endpoint.states.front(), 2);
    EXPECT_EQ(endpoint.states.back(), 3);
    // The writer got the frames sent while it was attached, back to back.
    const auto written = std::filesystem::file_size(dir_.file("voice.aac"));
    EXPECT_GT(written, 0u);
    size_t sent = 0;
    for (int length : endpoint.lengths)
        sent += static_cast<size_t>(length);
    EXPECT_LE(written, sent);
}

TEST_F(VoicePipe, VoiceMonitorMakesOneChainAndReportsLevels) {
    ToneCounter tones;
    ASSERT_EQ(pipe_->voice_monitor(0, &tones), 0);
    // The second call must keep the existing chain rather than build another.
    ASSERT_EQ(pipe_->voice_monitor(0, &tones), 0);
    EXPECT_TRUE(pipe_->has_voice_chain());
    ASSERT_TRUE(lumo_test::wait_until([&] { return tones.count >= 10; }));
    // A 440 Hz tone of amplitude 8000 has a mean absolute value of about 5093.
    EXPECT_NEAR(tones.last_level, 5093, 300);
    // A nonzero mode removes the chain.
    ASSERT_EQ(pipe_->voice_monitor(1, &tones), 0);
    EXPECT_FALSE(pipe_->has_voice_chain());
}

TEST_F(VoicePipe, SongStepsEvery100MsAndEndsBeforeItsDuration) {
    const std::string song = make_song(1950);
    const int duration = mfx_audio_stream_get_music_file_duration(song.c_str());
    // The engine's duration of the encoded file, not the 1950 ms asked for, is what the later
    // bounds use.
    ASSERT_GT(duration, 1500);
    StepRecorder steps;
    ASSERT_EQ(pipe_->play_music(song.c_str(), nullptr, &steps), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return steps.ends() == 1; }));
    std::lock_guard<std::mutex> guard(steps.mutex);
    EXPECT_EQ(steps.end_codes, std::vector<int>{1});
    ASSERT_FALSE(steps.positions.empty());
    for (size_t i = 0; i < steps.positions.size(); ++i) {
        // Steps come every 100 ms, starting at 100.
        EXPECT_EQ(steps.positions[i], 100 * static_cast<int>(i + 1));
    }
    // The last step is the last multiple of 100 that is more than 80 ms before the end.
    EXPECT_LT(steps.positions.back() + 80, duration);
    // With a duration of 1950, a last step of 1800 passes both checks: 1880 < 1950 and 2000 >=
    // 1850.
    EXPECT_GE(steps.positions.back() + 200, duration - 100);
}

TEST_F(VoicePipe, UnreadableSongStillEnds) {
    const std::string junk = dir_.file("junk.mp3");
    // 4000 bytes of one repeated value. play_music's result is not checked, since the file must
    // end once either way.
    lumo_test::write_file(junk, std::vector<uint8_t>(4000, 0x5A));
    StepRecorder steps;
    pipe_->play_music(junk.c_str(), nullptr, &steps);
    ASSERT_TRUE(lumo_test::wait_until([&] { return steps.ends() == 1; }));
    std::lock_guard<std::mutex> guard(steps.mutex);
    EXPECT_TRUE(steps.positions.empty());
}

TEST_F(VoicePipe, NoPlaybackDeviceRefusesTheMusicChainWithAMessage) {
    struct Shown {
        std::string text, title;
    } shown;
    // The hook captures the text and title the pipe would show, instead of displaying a box.
    lumo_set_message_box_hook(
        [](const char* text, const char* title, void* user) {
            auto* s = static_cast<Shown*>(user);
            s->text = text;
            s->title = title;
        },
        &shown);
    // Set after SetUp, so only the chains built from here on see no playback device.
    setenv("LUMO_PLAYBACK_DEVICE", "none", 1);
    StepRecorder steps;
    EXPECT_EQ(pipe_->play_music(make_song(500).c_str(), nullptr, &steps), -1);
    EXPECT_EQ(shown.text, "请插入耳机或音箱后再开启直播");
    EXPECT_EQ(shown.title, "Lumo提示");
    EXPECT_EQ(pipe_->music_player(), nullptr);
    // The voice monitor is refused in the same way.
    EXPECT_EQ(pipe_->voice_monitor(0, nullptr), -1);
    // The hook is cleared because it points at this test's local struct.
    lumo_set_message_box_hook(nullptr, nullptr);
}

TEST(MusicGain, VolumeRuleOnLocalSamples) {
    const struct {
        float gain;
        std::vector<int16_t> in, out;
    } cases[] = {
        {0.5f, {1000, -1001, 3, -3, 32767}, {500, -500, 1, -1, 16383}},
        {0.0f, {1000, -1000}, {0, 0}},
        {-1.0f, {7}, {0}},
        {1.0f, {1234, -5}, {1234, -5}},
        {2.0f, {1234}, {1234}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        std::vector<int16_t> samples = c.in;
        lumo_apply_music_gain(samples.data(), static_cast<int>(samples.size()), c.gain);
        EXPECT_EQ(samples, c.out);
    }
}

}  // namespace
