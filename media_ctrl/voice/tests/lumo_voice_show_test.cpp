// A show through the controller: test-pattern camera, WAV microphone, an MP3 song with lyrics,
// sending on role 1.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumoVideo.h"
#include "lumo_media_ctrl.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"
#include "mfx_audio_stream.h"

namespace {

using lumo_test::tone;

// Keeps every block it is given.
class Sink : public lumo_media_data {
public:
    int on_media_data(const unsigned char* data, int length, uint32_t) override {
        std::lock_guard<std::mutex> guard(mutex);
        // Copies the bytes of each block rather than keeping the pointer.
        blocks.emplace_back(data, data + length);
        return 0;
    }
    int read_media_data(unsigned char*, int*, uint32_t*, int*) override { return -1; }
    bool is_reset() override { return false; }
    void notify_state(int) override {}
    size_t count() {
        std::lock_guard<std::mutex> guard(mutex);
        return blocks.size();
    }
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> blocks;
};

class Steps : public lumo_music_step {
public:
    // Atomics, because the music thread writes these while the test polls them.
    void on_music_step(int position_ms, int) override { last_position = position_ms; }
    void on_music_end(int code) override { end_code = code; }
    std::atomic<int> last_position{0};
    std::atomic<int> end_code{0};
};

// Returns the first line-in device whose name contains part, or -1.
int device_index(mfx_audio_stream* engine, const std::string& part) {
    const int count = mfx_audio_stream_get_line_in_dev_counts(engine);
    for (int i = 0; i < count; ++i) {
        char name[260];
        int length = sizeof name;
        if (mfx_audio_stream_get_line_in_dev_name(engine, i, name, &length) == 0 &&
            std::string(name).find(part) != std::string::npos) {
            return i;
        }
    }
    return -1;
}

int test_pattern_camera() {
    lumo_camera_info cameras[16];
    // Looks at most at the first 16 cameras and returns the first test-pattern camera's id.
    const int count = lumo_camera_list(cameras, 16);
    for (int i = 0; i < count; ++i) {
        if (cameras[i].kind == LUMO_CAMERA_TEST_PATTERN)
            return cameras[i].device_id;
    }
    return -1;
}

// Decodes raw AAC frames with the encoder's AudioSpecificConfig; the power of a frequency in
// the decoded sound relative to the whole (Goertzel).
double tone_share(const std::vector<std::vector<uint8_t>>& frames,
                  const std::vector<uint8_t>& config, double frequency_hz) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // av_mallocz leaves the padding FFmpeg requires after extradata zeroed.
    ctx->extradata =
        static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx->extradata, config.data(), config.size());
    ctx->extradata_size = static_cast<int>(config.size());
    // The config is copied in as extradata before the decoder opens, so that it applies to every
    // packet.
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> samples;
    for (const auto& bytes : frames) {
        if (bytes.empty())
            continue;  // the engine may hand out empty first blocks
        av_new_packet(packet, static_cast<int>(bytes.size()));
        std::memcpy(packet->data, bytes.data(), bytes.size());
        if (avcodec_send_packet(ctx, packet) == 0) {
            // Each packet may yield several frames, so the decoder is drained before the next
            // packet.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Reads only channel 0, as float samples.
                const float* data = reinterpret_cast<const float*>(frame->data[0]);
                samples.insert(samples.end(), data, data + frame->nb_samples);
            }
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return lumo_test::tone_share(samples, frequency_hz);
}

}  // namespace

// fontconfig keeps one allocation for the life of the process once the lyrics are drawn.
extern "C" const char* __lsan_default_suppressions() {
    // The pattern is handed to LeakSanitizer so that this one library allocation is not reported.
    return "leak:libfontconfig.so\n";
}

namespace {

TEST(VoiceShow, SongWithLyricsWhileSendingOnRoleOne) {
    lumo_test::TempDir dir;
    // Two seconds of a 440 Hz microphone tone. The song is three seconds at 660 Hz, and the lyric
    // lines fall at 0.2, 1.0 and 2.0 s.
    lumo_test::write_file(dir.file("mic.wav"), lumo_test::make_wav(tone(44100 * 2, 440, 8000)));
    setenv("LUMO_MIC_FILE", dir.file("mic.wav").c_str(), 1);
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
    lumo_test::write_file(dir.file("song.wav"), lumo_test::make_wav(tone(44100 * 3, 660, 6000)));
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -y -loglevel error -i '" + dir.file("song.wav") +
                              "' -c:a libmp3lame -b:a 128k '" + dir.file("song.mp3") + "'")
                                 .c_str()));
    const std::string lrc = "[00:00.20]first line\n[00:01.00]second line\n[00:02.00]third line\n";
    lumo_test::write_file(dir.file("song.lrc"), std::vector<uint8_t>(lrc.begin(), lrc.end()));

    std::unique_ptr<lumo_media_ctrl> ctrl(create_media_ctrl(nullptr));
    ASSERT_NE(ctrl, nullptr);
    ASSERT_EQ(ctrl->open_camera(test_pattern_camera(), -1), 0);
    Sink audio, lyrics;
    media_channel_table table;
    table.role = 1;
    table.audio[1].endpoint = &audio;
    // Sending starts before the voice is open, so the voice's sender has to find role 1's audio
    // slot.
    ASSERT_EQ(ctrl->start_voice_send(&table, 0), 0);

    // The voice opens while sending: its sender attaches to the role's audio slot.
    mfx_audio_stream* engine = mfx_audio_stream_create();
    const int mic = device_index(engine, "WAV");
    mfx_audio_stream_destroy(engine);
    ASSERT_GE(mic, 0);
    ASSERT_EQ(ctrl->open_voice(mic, 0, nullptr), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return audio.count() >= 20; }));

    Steps steps;
    ASSERT_EQ(ctrl->musicfile_play(dir.file("song.mp3").c_str(), dir.file("song.lrc").c_str(),
                                   &lyrics, &steps),
              0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return steps.end_code == 1; }));
    // A three-second song should report a step at or after 2500 ms.
    EXPECT_GE(steps.last_position, 2500);
    // The lyrics sink receives blocks for at least two of the three lines.
    EXPECT_GE(lyrics.count(), 2u);

    std::vector<std::vector<uint8_t>> frames;
    {
        std::lock_guard<std::mutex> guard(audio.mutex);
        // The blocks are copied under the lock so that decoding runs without holding it.
        frames = audio.blocks;
    }
    // The encoder's own configuration: AAC-LC, 44100 Hz (index 4), one channel.
    unsigned char config_bytes[LUMO_AAC_CONFIG_MAX_BYTES];
    int config_len = 0;
    ASSERT_EQ(ctrl->get_aac_encode_info(config_bytes, &config_len), 0);
    ASSERT_GE(config_len, 2);
    const std::vector<uint8_t> config(config_bytes, config_bytes + config_len);
    EXPECT_EQ(config[0] >> 3, 2);
    // The fields are read as 5 bits of object type, 4 of sampling index and 4 of channels. For the
    // bytes 0x12 0x08: 0x12 >> 3 = 2, (2 << 1) | 0 = 4, and (0x08 >> 3) & 15 = 1.
    EXPECT_EQ(((config[0] & 7) << 1) | (config[1] >> 7), 4);
    EXPECT_EQ((config[1] >> 3) & 15, 1);
    // Decoded with it, the microphone's 440 Hz tone and the song's 660 Hz tone are both in
    // what was sent.
    EXPECT_GT(tone_share(frames, config, 440), 0.1);
    EXPECT_GT(tone_share(frames, config, 660), 0.01);
    // 1000 Hz is in neither source, so its share shows how much noise passed the checks.
    EXPECT_LT(tone_share(frames, config, 1000), 0.01);

    // Closing in a different order than opening leaves nothing behind.
    EXPECT_EQ(ctrl->close_voice(), 0);
    EXPECT_EQ(ctrl->stop_voice_send(), 0);
    EXPECT_EQ(ctrl->close_camera(), 0);
    unsetenv("LUMO_PLAYBACK_DEVICE");
}

}  // namespace
