// The controller facade: every operation is refused until its pipeline exists.
#include <new>

#include "lumo_log.h"
#include "lumo_media_ctrl.h"

namespace {

class lumo_media_ctrl_base final : public lumo_media_ctrl {
public:
    explicit lumo_media_ctrl_base(lumo_media_data* preview_sink) : preview_sink_(preview_sink) {}

    int open_camera(int, int) override {
        debug_info("open_camera");
        debug_info("lumo_2D_anchor::open_camera new lumo_camera(PicSize_VGA) err\n");
        return -1;
    }
    int close_camera() override {
        debug_info("close_camera");
        debug_info("camera has not open");
        return 0;
    }
    int set_video_effects(int, const char*) override { return named_failure("set_video_effects"); }
    int start_video_record(void*) override { return camera_failure("start_video_record"); }
    int stop_video_record() override { return camera_failure("stop_video_record"); }
    int start_recv(media_channel_table*, int) override {
        debug_info("start_recv");
        debug_info("mts = new lumo_mts_proc error \n");
        return -1;
    }
    int stop_recv() override {
        debug_info("stop_recv");
        return 0;
    }
    int start_voice_send(media_channel_table*, int) override { return -1; }
    int stop_voice_send() override {
        debug_info("stop_voice_send");
        debug_info("stop_video_send");
        return -1;
    }
    int start_ar() override { return camera_failure("start_ar"); }
    int stop_ar() override { return named_failure("stop_ar", "stop_ar err"); }
    int lumo_set_ar_background(int cmd, const char*) override {
        debug_info("lumo_set_ar_background, cmd : %d", cmd);
        debug_info("lumo_set_ar_background err");
        return -1;
    }
    int videofile_play(void*) override { return named_failure("videofile_play"); }
    int videofile_stop() override { return named_failure("videofile_stop"); }
    int open_voice(int, int, lumo_tone_val*) override {
        debug_info("open_voice");
        debug_info("lumo_2D_anchor::open_voice new lumo_voice_pipe() err\n");
        return -1;
    }
    int close_voice() override {
        debug_info("close_voice");
        return 0;
    }
    int start_audio_record(const char*) override { return voice_failure("start_audio_record"); }
    int stop_audio_record() override { return voice_failure("stop_audio_record"); }
    int set_mute(int) override { return named_failure("set_mute"); }
    int musicfile_play(const char*, const char*, lumo_media_data*, lumo_music_step*) override {
        return voice_failure("musicfile_play");
    }
    int musicfile_pause() override { return named_failure("musicfile_pause"); }
    int musicfile_stop() override { return named_failure("musicfile_stop"); }
    int set_voice_channel(int) override { return named_failure("set_voice_channel"); }
    int set_voice_volume(int) override {
        return named_failure("set_voice_volume", "set_voice_volume err");
    }
    int music_shift(int) override { return named_failure("music_shift"); }
    int intercut_play(void*) override { return named_failure("intercut_play"); }
    int intercut_stop() override { return named_failure("intercut_stop"); }
    int lumo_set_lrc(void*) override { return named_failure("lumo_set_lrc"); }
    int lumo_set_osd(int, lumo_osd_t*, const char*) override {
        return named_failure("lumo_set_osd");
    }
    int lumo_set_thin(int, int) override { return named_failure("lumo_set_thin"); }
    int lumo_take_photo(int, const char*, char**, int*) override {
        return camera_failure("lumo_take_photo");
    }
    void lumo_destory_photo(void* buffer) override {
        debug_info("lumo_destory_photo");
        delete[] static_cast<char*>(buffer);
    }
    int set_rgb(int, double, double, double) override {
        return named_failure("set_rgb", "set_rgb err");
    }
    int set_micphone_volume(int) override {
        return named_failure("set_micphone_volume", "set_micphone_volume err");
    }
    int three_dimensions_camera_xchange() override {
        return named_failure("three_dimensions_camera_xchange",
                             "three_dimensions_camera_xchange err");
    }
    int lumo_voice_effect(int mode, lumo_tone_val*) override {
        voice_effect_mode_ = mode;
        return named_failure("lumo_voice_effect", "lumo_voice_effect not voice");
    }
    int lumo_set_ar_scale(float) override {
        return named_failure("lumo_set_ar_scale", "lumo_set_ar_scale err");
    }
    int lumo_set_ar_position(int, int) override {
        return named_failure("lumo_set_ar_position", "lumo_set_ar_position err");
    }
    int lumo_noise_reduction(int enable) override {
        debug_info("lumo_noise_reduction, cmd:%d", enable);
        debug_info("lumo_noise_reduction err");
        return -1;
    }
    int lumo_play_effects(const char*) override {
        return named_failure("lumo_play_effects", "lumo_play_effects err");
    }
    int lumo_mirror_turn_round(int) override {
        return named_failure("lumo_mirror_turn_round", "lumo_mirror_turn_round err");
    }
    void set_white_level(int) override {}
    void set_dermabrasion_level(int) override {}
    void set_dermabrasion(int) override {}
    void set_white(int) override {}
    void beauty_reset(int) override {}
    int get_x264_encode_info(void**, int*, void**, int*) override {
        debug_info("get video param err");
        return -1;
    }
    int get_h264enc_level() override { return 2; }
    int set_pre_display(int) override { return -1; }
    int get_thumbnail(const char* video, const char*, int, int) override {
        debug_info("file %s not exist", video ? video : "");
        return -1;
    }
    void set_dream(int) override {}
    void set_dream_level(int) override {}

private:
    static int named_failure(const char* name, const char* reason = nullptr) {
        debug_info("%s", name);
        if (reason)
            debug_info("%s", reason);
        return -1;
    }
    static int camera_failure(const char* name) {
        return named_failure(name, "camera has not open");
    }
    static int voice_failure(const char* name) { return named_failure(name, "has not open voice"); }

    lumo_media_data* preview_sink_;
    int voice_effect_mode_ = 0;
};

}  // namespace

lumo_media_ctrl* create_media_ctrl(lumo_media_data* preview_sink) {
    return new (std::nothrow) lumo_media_ctrl_base(preview_sink);
}

int get_input_audio_dev(char (*)[LUMO_AUDIO_DEVICE_NAME_BYTES], int*) {
    return -1;
}

int lumo_get_music_file_duration(const char*) {
    return -1;
}
