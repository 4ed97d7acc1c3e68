// What the controller asks of the voice pipeline (microphone, music, sound effects and the AAC
// sender over one audio engine stream). The controller owns the pipeline; every call comes
// from one of the caller's threads.
#pragma once

#include <memory>

#include "lumo_media_ctrl.h"

class lumo_lrc_track;

class voice_pipeline {
public:
    virtual ~voice_pipeline() = default;

    // Configures and opens the engine on the line-in device. 0, or the engine's negative code.
    virtual int open(int line_in_device, bool noise_reduction) = 0;

    // The AAC sender: attaches it to an audio endpoint slot (null: no endpoint, frames reach
    // only the file writers) and starts it. A running sender moves to the slot given, so the
    // frames go where the last start asked for.
    virtual bool sender_running() = 0;
    virtual void start_sender(media_endpoint_slot* slot) = 0;
    // Stops local voice playback, the music and its playback, the sender (AAC output off) and
    // the sound effect.
    virtual void stop_all() = 0;

    // The engine encoder's AudioSpecificConfig (at most LUMO_AAC_CONFIG_MAX_BYTES bytes).
    // 0, or -1 when the encoder is not open.
    virtual int audio_specific_config(unsigned char* config, int* config_len) = 0;

    // Local voice playback: mode 0 on with level reports to tone_sink, other modes off.
    virtual int voice_monitor(int mode, lumo_tone_val* tone_sink) = 0;
    // Starts a song; track (may be null) and step_sink are lent. Negative on failure.
    virtual int play_music(const char* path, lumo_lrc_track* track, lumo_music_step* step_sink) = 0;
    // Destroys the music's local playback and stops the music in the engine.
    virtual void stop_music() = 0;
    // Gain of the music's local playback while a song plays.
    virtual void set_music_playback_gain(float gain) = 0;
    virtual int set_music_volume(int volume) = 0;
    virtual int set_voice_volume(int volume) = 0;
    virtual int set_noise_reduction(int enable) = 0;
    virtual int play_effect(const char* path) = 0;
    // Encoded-audio file writer; the file is created anew.
    virtual void add_writer(const char* path) = 0;
    virtual void remove_writer() = 0;
};

// A new pipeline with its engine stream, or null when none can be created.
std::unique_ptr<voice_pipeline> create_voice_pipeline();
