// One local playback chain: a puller thread that takes PCM blocks of one engine output and the
// player that plays them.
#pragma once

#include <atomic>
#include <memory>

#include "lumo_media_ctrl.h"
#include "lumo_sound_play.h"
#include "lumo_thread.h"

class lumo_get_pcm : public _lumo_thread_base {
public:
    static constexpr int kPullWaitMs = 1500;
    static constexpr int kPrefillBlocks = 4;

    // Creates the player and, when it has a device, starts pulling. tone_sink (voice chain
    // only), track and step_sink (music chain only) may be null and are lent.
    lumo_get_pcm(mfx_audio_stream* stream, int type, lumo_tone_val* tone_sink,
                 lumo_lrc_track* track, lumo_music_step* step_sink);
    // Stops the puller (its output's detach flag goes off) and the player.
    ~lumo_get_pcm() override;

    // True when the player opened a device and the puller runs.
    bool is_started() const { return started_; }
    lumo_sound_play& player() { return *player_; }

    int run() override;

private:
    bool set_detach(int detach);
    bool pull_one_block(int block_bytes);
    int wait_block(uint8_t* block, int& length);

    std::unique_ptr<lumo_sound_play> player_;
    std::atomic<bool> running_{true};
    lumo_thread_base thread_;
    mfx_audio_stream* const stream_;
    bool started_ = false;
    lumo_tone_val* const tone_sink_;
    const int type_;
};
