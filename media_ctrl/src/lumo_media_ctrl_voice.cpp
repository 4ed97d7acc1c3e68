// The controller's voice, music and text operations.
#include <new>

#include "lumo_log.h"
#include "lumo_media_ctrl_base.h"

namespace {

constexpr int kFullVolume = 100;

// Local playback gain of the music for a volume of 0..100.
float music_gain(int volume) {
    if (volume >= kFullVolume)
        return 1.0f;
    return static_cast<float>(volume) / kFullVolume;
}

// Logs the reason and gives the -1 that every refusing caller returns.
int refuse_without_voice(const char* reason) {
    debug_info("%s", reason);
    return -1;
}

}  // namespace

// Without a voice pipeline nothing is attached now; open_voice attaches the sender later while
// voice_send_on_ is set.
void lumo_media_ctrl_base::attach_voice_sender(int role) {
    if (!voice_) {
        debug_info("has not open voice");
        return;
    }
    // The no-network role starts a sender with no slot, unless one is already running.
    if (role == LUMO_ROLE_NO_NETWORK) {
        if (!voice_->sender_running())
            voice_->start_sender(nullptr);
        return;
    }
    // The caller has already checked that role is 0..2.
    voice_->start_sender(&channels_->audio[role]);
}

int lumo_media_ctrl_base::open_voice(int line_in_device, int noise_reduction,
                                     lumo_tone_val* tone_sink) {
    debug_info("open_voice");
    lumo_thread_critical guard(lock_);
    // The old pipeline is destroyed before its replacement is built.
    voice_.reset();
    voice_ = create_voice_pipeline();
    if (!voice_) {
        debug_info("lumo_2D_anchor::open_voice new lumo_voice_pipe() err\n");
        return -1;
    }
    const int opened = voice_->open(line_in_device, noise_reduction != 0);
    if (opened != 0) {
        debug_info("open_voice err");
        // The pipeline's own nonzero code is returned to the caller.
        return opened;
    }
    // The stored effect mode is applied to the new pipeline; its result is returned only when not
    // sending.
    const int result = lumo_voice_effect(voice_effect_mode_, tone_sink);
    if (!voice_send_on_)
        return result;
    const int role = channels_->role;
    // Unlike attach_voice_sender, a reopen for the no-network role starts no sender.
    if (role == LUMO_ROLE_NO_NETWORK)
        return 0;
    // A role outside 0..2 returns -1 after the pipeline is already open.
    if (role < 0 || role > 2)
        return -1;
    debug_info("start_voice_send");
    voice_->start_sender(&channels_->audio[role]);
    return 0;
}

int lumo_media_ctrl_base::close_voice() {
    debug_info("close_voice");
    lumo_thread_critical guard(lock_);
    voice_.reset();
    // The lyric track goes with the voice pipeline, whose music steps it.
    destroy_lyric_track();
    return 0;
}

int lumo_media_ctrl_base::lumo_voice_effect(int mode, lumo_tone_val* tone_sink) {
    debug_info("lumo_voice_effect");
    lumo_thread_critical guard(lock_);
    // Stored before the check so that open_voice applies it later.
    voice_effect_mode_ = mode;
    if (!voice_)
        return refuse_without_voice("lumo_voice_effect not voice");
    return voice_->voice_monitor(mode, tone_sink);
}

int lumo_media_ctrl_base::start_audio_record(const char* path) {
    debug_info("start_audio_record");
    lumo_thread_critical guard(lock_);
    if (!voice_)
        return refuse_without_voice("has not open voice");
    // While recording, a repeat returns 0 and ignores the new path.
    if (audio_record_on_)
        return 0;
    if (!path)
        return -1;
    audio_record_on_ = true;
    voice_->add_writer(path);
    return 0;
}

int lumo_media_ctrl_base::stop_audio_record() {
    debug_info("stop_audio_record");
    lumo_thread_critical guard(lock_);
    if (!voice_)
        return refuse_without_voice("has not open voice");
    if (audio_record_on_) {
        voice_->remove_writer();
        voice_->stop_all();
        audio_record_on_ = false;
    }
    return 0;
}

// set_mute, musicfile_pause and set_voice_channel ignore their value and only report whether a
// voice pipeline is open.
int lumo_media_ctrl_base::set_mute(int) {
    debug_info("set_mute");
    lumo_thread_critical guard(lock_);
    return voice_ ? 0 : -1;
}

int lumo_media_ctrl_base::musicfile_pause() {
    debug_info("musicfile_pause");
    lumo_thread_critical guard(lock_);
    return voice_ ? 0 : -1;
}

int lumo_media_ctrl_base::set_voice_channel(int) {
    debug_info("set_voice_channel");
    lumo_thread_critical guard(lock_);
    return voice_ ? 0 : -1;
}

int lumo_media_ctrl_base::musicfile_play(const char* music_path, const char* lyric_path,
                                         lumo_media_data* lyric_sink, lumo_music_step* step_sink) {
    debug_info("musicfile_play");
    lumo_thread_critical guard(lock_);
    if (!voice_)
        return refuse_without_voice("has not open voice");
    if (!music_path)
        return -1;
    // The playing song's chain steps the current lyric track: it stops before a new track can
    // replace that one.
    voice_->stop_music();
    // Loaded before play_music so the new track is the one that the song steps.
    load_lyric_track(lyric_path, lyric_sink);
    // On failure the newly loaded track stays in place until the next play, stop or close.
    if (voice_->play_music(music_path, lyric_track(), step_sink) < 0) {
        debug_info("_voice->musicfile_play(%s) error", music_path);
        return -1;
    }
    return 0;
}

int lumo_media_ctrl_base::musicfile_stop() {
    debug_info("musicfile_stop");
    lumo_thread_critical guard(lock_);
    if (!voice_)
        return -1;
    // Same order as musicfile_play: music stops before its track is destroyed.
    voice_->stop_music();
    destroy_lyric_track();
    return 0;
}

int lumo_media_ctrl_base::set_voice_volume(int volume) {
    debug_info("set_voice_volume");
    lumo_thread_critical guard(lock_);
    if (!voice_)
        return refuse_without_voice("set_voice_volume err");
    debug_info("set music vol : %d", volume);
    // The local playback gain and the pipeline's music volume both come from the same value.
    voice_->set_music_playback_gain(music_gain(volume));
    return voice_->set_music_volume(volume);
}

int lumo_media_ctrl_base::music_shift(int) {
    debug_info("music_shift");
    lumo_thread_critical guard(lock_);
    // Only reports whether a voice pipeline and a lyric track both exist.
    return voice_ && lyric_track() ? 0 : -1;
}

int lumo_media_ctrl_base::set_micphone_volume(int volume) {
    debug_info("set_micphone_volume");
    lumo_thread_critical guard(lock_);
    if (!voice_)
        return refuse_without_voice("set_micphone_volume err");
    // Logged as unsigned, so -1 prints as 4294967295.
    debug_info("set microphone volume : %u", static_cast<unsigned>(volume));
    return voice_->set_voice_volume(volume);
}

int lumo_media_ctrl_base::get_aac_encode_info(unsigned char* config, int* config_len) {
    if (!config || !config_len)
        return -1;
    *config_len = 0;
    lumo_thread_critical guard(lock_);
    if (!voice_)
        return refuse_without_voice("has not open voice");
    return voice_->audio_specific_config(config, config_len);
}

int lumo_media_ctrl_base::lumo_noise_reduction(int enable) {
    debug_info("lumo_noise_reduction, cmd:%d", enable);
    lumo_thread_critical guard(lock_);
    if (!voice_)
        return refuse_without_voice("lumo_noise_reduction err");
    return voice_->set_noise_reduction(enable);
}

int lumo_media_ctrl_base::lumo_play_effects(const char* path) {
    debug_info("lumo_play_effects");
    lumo_thread_critical guard(lock_);
    // A null path gets the same refusal message as a missing pipeline.
    if (!voice_ || !path)
        return refuse_without_voice("lumo_play_effects err");
    return voice_->play_effect(path);
}
