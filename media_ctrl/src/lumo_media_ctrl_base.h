// The only controller: owns the camera pipeline, the voice pipeline, the lyric track and the
// receive relay, and forwards each operation of lumo_media_ctrl to them.
#pragma once

#include <atomic>
#include <memory>

#include "lumo_camera.h"
#include "lumo_media_ctrl.h"
#include "lumo_mts_proc.h"
#include "lumo_text.h"
#include "lumo_thread.h"
#include "voice_pipeline.h"

// The camera, voice pipeline and relay are each created and destroyed by their own open/close or
// start/stop pair, and the destructor releases whatever is still alive.
class lumo_media_ctrl_base final : public lumo_media_ctrl {
public:
    // preview_sink is stored and handed to every camera that open_camera builds.
    explicit lumo_media_ctrl_base(lumo_media_data* preview_sink);
    ~lumo_media_ctrl_base() override;

    int open_camera(int device_id, int second_device_id) override;
    int close_camera() override;
    int set_video_effects(int cmd, const char* picture_path) override;
    int start_video_record(void* unused) override;
    int stop_video_record() override;
    int start_recv(media_channel_table* table, int value) override;
    int stop_recv() override;
    int start_voice_send(media_channel_table* table, int value) override;
    int stop_voice_send() override;
    int start_ar() override;
    int stop_ar() override;
    int lumo_set_ar_background(int cmd, const char* path) override;
    int videofile_play(void* unused) override;
    int videofile_stop() override;
    int open_voice(int line_in_device, int noise_reduction, lumo_tone_val* tone_sink) override;
    int close_voice() override;
    int start_audio_record(const char* path) override;
    int stop_audio_record() override;
    int set_mute(int mute) override;
    int musicfile_play(const char* music_path, const char* lyric_path, lumo_media_data* lyric_sink,
                       lumo_music_step* step_sink) override;
    int musicfile_pause() override;
    int musicfile_stop() override;
    int set_voice_channel(int channel) override;
    int set_voice_volume(int volume) override;
    int music_shift(int shift) override;
    int intercut_play(void* unused) override;
    int intercut_stop() override;
    int lumo_set_lrc(void* unused) override;
    int lumo_set_osd(int cmd, lumo_osd_t* osd, const char* font_path) override;
    int lumo_set_thin(int cmd, int level) override;
    int lumo_take_photo(int mode, const char* path, char** out, int* out_len) override;
    void lumo_destory_photo(void* buffer) override;
    int set_rgb(int reset, double r, double g, double b) override;
    int set_micphone_volume(int volume) override;
    int three_dimensions_camera_xchange() override;
    int lumo_voice_effect(int mode, lumo_tone_val* tone_sink) override;
    int lumo_set_ar_scale(float scale) override;
    int lumo_set_ar_position(int x, int y) override;
    int lumo_noise_reduction(int enable) override;
    int lumo_play_effects(const char* path) override;
    int lumo_mirror_turn_round(int mirror) override;
    void set_white_level(int level) override;
    void set_dermabrasion_level(int level) override;
    void set_dermabrasion(int off) override;
    void set_white(int off) override;
    void beauty_reset(int flag) override;
    int get_x264_encode_info(void** first, int* first_len, void** second, int* second_len) override;
    int get_h264enc_level() override;
    int set_pre_display(int enable) override;
    int get_thumbnail(const char* video, const char* picture, int width, int height) override;
    void set_dream(int off) override;
    void set_dream_level(int level) override;
    int get_aac_encode_info(unsigned char* config, int* config_len) override;

private:
    // Called under lock_ from start_voice_send; slot and page_endpoint are null for the no-network
    // role.
    void start_video_send(int role, media_endpoint_slot* slot, lumo_media_data* page_endpoint);
    // Called under lock_; removes the camera's sender and resumes the relay's paused role.
    void stop_video_send();
    // Uses channels_, so start_voice_send sets the table before calling it.
    void attach_voice_sender(int role);
    // Lyrics of the next song from lyric_path (null or empty: keep the current track).
    void load_lyric_track(const char* lyric_path, lumo_media_data* lyric_sink);
    // Null when no track is loaded.
    lumo_lrc_track* lyric_track();
    void destroy_lyric_track();
    // Points the lyric track at the overlays of the current camera (none when closed).
    void move_lyrics_to_camera();
    // Takes the lyric track off the camera's overlays (before the camera goes).
    void detach_lyrics_from_camera();

    lumo_media_data* preview_sink_;
    std::unique_ptr<lumo_camera> camera_;
    std::unique_ptr<voice_pipeline> voice_;
    // Points at the camera's text overlays, so it is destroyed or detached before the camera goes.
    std::unique_ptr<lumo_lrc_track> lyric_track_;
    std::unique_ptr<lumo_mts_proc> relay_;
    // Set by start_ar, cleared by stop_ar and close_camera; the AR setters refuse while it is
    // false.
    std::atomic<bool> ar_on_{false};
    bool video_record_on_ = false;
    // Makes start_audio_record return 0 without a new writer while recording.
    bool audio_record_on_ = false;
    // Set by start_voice_send and cleared by stop_voice_send; open_voice reads it to reattach the
    // audio sender to a new pipeline.
    std::atomic<bool> voice_send_on_{false};
    // The last mode given to lumo_voice_effect, kept even without a voice pipeline and applied
    // again by open_voice.
    int voice_effect_mode_ = 0;
    // Serialises every operation that creates, uses or destroys a pipeline or the relay.
    lumo_critical_section lock_;
    // The table from the last start_voice_send; it is never deleted here, and open_voice reads its
    // role while sending is on.
    media_channel_table* channels_ = nullptr;
    int send_value_ = 0;
};
