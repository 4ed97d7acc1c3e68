// Local playback of one engine output (voice, music or sound effect) through a looping buffer
// of four 100 ms segments, 44100 Hz mono 16-bit. The music player also keeps the song position,
// reports it every 100 ms and steps the lyric track.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "lumo_media_ctrl.h"
#include "lumo_sound_playback.h"
#include "lumo_thread.h"

struct mfx_audio_stream;
class lumo_lrc_track;

// Chain types.
enum lumo_pcm_type : int { LUMO_PCM_VOICE = 0, LUMO_PCM_MUSIC = 1, LUMO_PCM_EFFECT = 2 };

// One block of PCM for the player; length 0 marks the end of the stream.
struct lumo_voice_packet_t {
    int length = 0;
    std::unique_ptr<int16_t[]> samples;
};

class lumo_sound_play : public _lumo_thread_base {
public:
    static constexpr uint32_t kSegmentBytes = 8820;  // 100 ms
    static constexpr uint32_t kSegmentCount = 4;
    static constexpr uint32_t kBufferBytes = kSegmentBytes * kSegmentCount;
    static constexpr size_t kMaxQueuedPackets = 5000;

    // Opens the playback device (see lumo_voice_playback_device). The music player (step_sink
    // given) first asks the engine for the song duration. is_initialised() tells whether a
    // device could be opened; a failure has shown the message box.
    lumo_sound_play(mfx_audio_stream* stream, int type, lumo_lrc_track* track,
                    lumo_music_step* step_sink);
    ~lumo_sound_play() override;

    bool is_initialised() const { return buffer_ != nullptr; }
    // Starts the player thread (called by the puller after its pre-fill). False when no device.
    bool start();
    // Hands one packet over (puller thread); dropped with a log line beyond 5000 queued.
    void queue_packet(std::unique_ptr<lumo_voice_packet_t> packet);

    // Music chain: gain of the local playback (0 < gain < 1 scales, <= 0 mutes).
    void set_gain(float gain) { gain_ = gain; }
    bool is_finished() const { return finished_; }
    int position_ms() const { return position_ms_; }
    int duration_ms() const { return duration_ms_; }

    int run() override;

private:
    void open_device();
    void stop_thread();
    bool fill_segment();
    bool copy_pcm(uint8_t* out, uint32_t bytes);
    bool take_next_packet();
    bool step_music();
    void step_lyrics();
    void finish_music();

    mfx_audio_stream* const stream_;
    const int type_;
    lumo_lrc_track* track_;
    lumo_music_step* const step_sink_;
    std::atomic<bool> running_{false};
    lumo_thread_mutex mutex_;
    std::deque<std::unique_ptr<lumo_voice_packet_t>> queue_;
    lumo_thread_sem packets_;
    lumo_event segment_consumed_;
    std::unique_ptr<lumo_playback_buffer> buffer_;
    lumo_thread_base thread_;
    uint32_t write_offset_ = 0;
    std::vector<uint8_t> segment_;
    std::unique_ptr<lumo_voice_packet_t> current_;
    int read_offset_ = 0;
    std::atomic<float> gain_{1.0f};
    std::atomic<bool> finished_{false};
    std::atomic<int> duration_ms_{0};
    int next_lyric_ms_ = 0;
    int time_to_next_ms_ = 0;
    std::atomic<int> position_ms_{0};
};

// The music volume rule of local playback: 0 < gain < 1 scales each sample, truncating toward
// zero; gain <= 0 mutes; gain >= 1 leaves the samples as they are.
void lumo_apply_music_gain(int16_t* samples, int count, float gain);

// The playback device of the local chains: $LUMO_PLAYBACK_DEVICE names an ALSA PCM, "null" the
// null device and "none" no device at all; unset, ALSA's default with the null device as
// fallback.
std::unique_ptr<lumo_playback_buffer> lumo_voice_playback_device(lumo_event* segment_consumed);
