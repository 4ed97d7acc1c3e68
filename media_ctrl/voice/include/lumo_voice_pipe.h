// The controller's side of the audio engine: owns one engine stream, sends its AAC frames to the
// channel's audio endpoint and to file writers, and runs the local playback chains.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "lumo_get_pcm.h"
#include "lumo_media_ctrl.h"
#include "lumo_thread.h"
#include "voice_pipeline.h"

struct mfx_audio_stream;

// A consumer of every encoded audio frame.
class lumo_audio_after {
public:
    virtual ~lumo_audio_after() = default;
    virtual void write(const uint8_t* frame, int length) = 0;
};

// Appends every frame, without a container, to a file that is created anew.
class lumo_audio_record : public lumo_audio_after {
public:
    explicit lumo_audio_record(const char* path);
    ~lumo_audio_record() override;
    void write(const uint8_t* frame, int length) override;
    int marker() const { return marker_; }

private:
    int marker_ = 0;
    FILE* file_ = nullptr;
};

class lumo_voice_pipe : public voice_pipeline, public _lumo_thread_base {
public:
    static constexpr int kSampleRateHz = 44100;
    static constexpr int kSampleIntervalMs = 20;
    static constexpr int kEncodeType = 4;
    static constexpr int kEncodeBitRate = 64000;
    static constexpr int kMusicCacheBlocks = 25;
    static constexpr int kAacWaitMs = 4000;

    // Creates the engine stream and switches its AAC output on; stream() is null on failure.
    lumo_voice_pipe();
    // Stops everything, closes and destroys the engine stream.
    ~lumo_voice_pipe() override;

    mfx_audio_stream* stream() const { return stream_; }

    int open(int line_in_device, bool noise_reduction) override;
    bool sender_running() override { return sender_running_; }
    void start_sender(media_endpoint_slot* slot) override;
    void stop_all() override;
    int audio_specific_config(unsigned char* config, int* config_len) override;
    int voice_monitor(int mode, lumo_tone_val* tone_sink) override;
    int play_music(const char* path, lumo_lrc_track* track, lumo_music_step* step_sink) override;
    void stop_music() override;
    void set_music_playback_gain(float gain) override;
    int set_music_volume(int volume) override;
    int set_voice_volume(int volume) override;
    int set_noise_reduction(int enable) override;
    int play_effect(const char* path) override;
    void add_writer(const char* path) override;
    void remove_writer() override;

    // The sender thread.
    int run() override;

    // For tests and figures: the music chain's player, or null.
    lumo_sound_play* music_player();
    bool has_voice_chain();

private:
    void send_frame(const uint8_t* frame, int length, uint32_t stamp);
    void move_sender(media_endpoint_slot* slot);
    static void notify_endpoint(media_endpoint_slot* slot, int code);
    void destroy_music_chain_locked();

    std::atomic<bool> sender_running_{false};
    lumo_thread_mutex stream_lock_;
    std::atomic<media_endpoint_slot*> slot_{nullptr};  // read by the sender thread
    std::vector<uint8_t> aac_buffer_;
    std::list<std::unique_ptr<lumo_audio_after>> consumers_;
    std::unique_ptr<lumo_get_pcm> voice_chain_;
    std::unique_ptr<lumo_get_pcm> music_chain_;
    std::unique_ptr<lumo_get_pcm> effect_chain_;
    mfx_audio_stream* stream_ = nullptr;
    lumo_thread_mutex chain_lock_;
    lumo_thread_base sender_thread_;
    uint32_t last_stamp_ = 0;
    bool has_stamp_ = false;
};
