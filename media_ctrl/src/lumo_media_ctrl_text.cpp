// The controller's text operations: the subtitle and the lyric track of the current song.
#include <new>

#include "lumo_log.h"
#include "lumo_media_ctrl_base.h"
#include "lumo_message_box.h"
#include "lumo_text.h"

namespace {

// Shown when a lyric file cannot be read or its character set not recognised.
constexpr const char* kLyricNoticeTitle = "Lumo提示";
constexpr const char* kLyricNoticeText = "Vellor助手温馨提示:\nVellor助手未能识别歌词文件";

}  // namespace

// The subtitle lives in the camera's overlays, so without a camera it is refused with -1.
int lumo_media_ctrl_base::lumo_set_osd(int cmd, lumo_osd_t* osd, const char* font_path) {
    debug_info("lumo_set_osd");
    lumo_thread_critical guard(lock_);
    if (!camera_)
        return -1;
    return camera_->text_overlays().set_subtitle(cmd, osd, font_path);
}

void lumo_media_ctrl_base::load_lyric_track(const char* lyric_path, lumo_media_data* lyric_sink) {
    // A null or empty path keeps the current track, which musicfile_play then plays with.
    if (!lyric_path || !*lyric_path)
        return;
    unsigned int length = 0;
    char* text = Convert2UTF8(lyric_path, &length);
    // Unreadable or unrecognised lyrics show a notice and also keep the current track.
    if (!text) {
        lumo_show_message_box(kLyricNoticeText, kLyricNoticeTitle);
        return;
    }
    // The old track is destroyed only once the new text is ready.
    destroy_lyric_track();
    // The sink is captured by value; with a null sink the track's lines are dropped.
    auto send_line = [lyric_sink](const char* line, int line_len, int time_to_next_ms) {
        if (lyric_sink)
            lyric_sink->on_media_data(reinterpret_cast<const unsigned char*>(line), line_len,
                                      static_cast<uint32_t>(time_to_next_ms));
    };
    // Nothrow new: allocation failure leaves no track. Without a camera the track starts with no
    // overlays.
    lyric_track_.reset(new (std::nothrow) lumo_lrc_track(
        camera_ ? &camera_->text_overlays() : nullptr, send_line, text, length));
    // The converted text is freed as soon as the track has been built from it.
    DestroyConvert2UTF8(text);
}

lumo_lrc_track* lumo_media_ctrl_base::lyric_track() {
    return lyric_track_.get();
}

void lumo_media_ctrl_base::destroy_lyric_track() {
    lyric_track_.reset();
}

void lumo_media_ctrl_base::move_lyrics_to_camera() {
    if (lyric_track_)
        lyric_track_->set_overlays(camera_ ? &camera_->text_overlays() : nullptr);
}

void lumo_media_ctrl_base::detach_lyrics_from_camera() {
    if (lyric_track_)
        lyric_track_->set_overlays(nullptr);
}
