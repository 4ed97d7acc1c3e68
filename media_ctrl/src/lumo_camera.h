// The camera pipeline: a grabber queues camera pictures; the processing thread ("cam-proc")
// applies, under the camera lock, thin, the background replacement, the picture effects, the
// beauty filter and the text overlays, then hands the picture to the preview sink and, as I420, to
// the H.264 sender.
//
// Pictures are 480 x 360 B,G,R top-down. Controller operations arrive on the caller's threads
// and take effect between two pictures.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <vector>

#include "camera_frame_queue.h"
#include "lumoVideo.h"
#include "lumo_ar_wrap.h"
#include "lumo_beauty.h"
#include "lumo_camera_264.h"
#include "lumo_get_frame.h"
#include "lumo_media_ctrl.h"
#include "lumo_text.h"
#include "lumo_thread.h"
#include "lumo_video_prev.h"
#include "thin_stretch.h"

class lumo_camera final : public _lumo_thread_base {
public:
    // encoder_level: the processor's encoder level for the H.264 senders of this camera.
    explicit lumo_camera(int encoder_level);
    // Stops the threads and frees everything, the beauty filter included.
    ~lumo_camera() override;

    // Opens the camera device and starts the grabber and the processing thread. preview_sink
    // (may be null) is lent and receives each finished picture on the processing thread. -1
    // with "open_camera err" (negative id), "get video param err" (no parameter file) or
    // "camera_is_open false" (device does not open).
    int open(int device_id, int second_device_id, lumo_media_data* preview_sink);
    // Stops both threads and frees the queue, the sender, the overlays, thin and the effects.
    void stop();
    // True while the grabber runs (a successful open until stop).
    bool has_grabber() const { return grabber_ != nullptr; }

    // cmd 0 adds a picture overlay, cmd 1 removes the first one with exactly this path.
    int set_video_effects(int cmd, const char* path);
    // Queues a one-shot 80 x 80 bitmap snapshot of the next picture into path.
    int take_photo(const char* path);
    // cmd 0 thin on with amount rows (0..height), 1 nothing, 2 off.
    int set_thin(int cmd, int amount);

    // Colour balance and mirroring on the camera device; -1 without a grabber.
    int set_rgb(int reset, double r, double g, double b);
    int set_mirror(int mirror);

    // Background replacement: start creates the wrapper (logging "lumo_camera::start_ar"),
    // stop destroys it. set_ar_background creates it when missing; cmd 0 picture file, 1 video
    // file, 2 suspend. Scale and position are stored in the wrapper; -1 without one. The caller
    // serialises these calls (the controller lock).
    void start_ar();
    void stop_ar();
    int set_ar_background(int cmd, const char* path);
    int set_ar_scale(float scale);
    int set_ar_position(int x, int y);

    // The subtitle and lyric overlays drawn on every picture; they live as long as the camera.
    lumo_text_overlays& text_overlays() { return text_; }

    // Beauty filter on (off == 0) or off; switching it on re-initialises it at the next picture.
    void set_beauty_off(int off);
    void set_white_level(int level) { white_level_ = level; }
    void set_smooth_level(int level) { smooth_level_ = level; }
    void set_dream_level(int level) { dream_level_ = level; }
    void set_beauty_reset(int flag);
    void set_preview(int enable);

    // The picture size the H.264 sender gets (size code of lumo_size_of_code).
    void set_encoder_size(int size_code);
    int size_code() const { return kCameraSizeCode; }
    int encoder_level() const { return encoder_level_; }
    // Attaches a sender (the camera owns it) or, with null, detaches and destroys the current
    // one. The encoder picture must be set first.
    void set_sender(std::unique_ptr<lumo_camera_264> sender);
    bool has_sender();
    // The current sender's header blocks; -1 without a ready sender.
    int sender_headers(void** sps, int* sps_len, void** pps, int* pps_len);
    // Size code the current encoder picture uses.
    int encoder_size_code();

    lumo_thread_mutex& lock() { return lock_; }

private:
    static constexpr int kCameraSizeCode = LUMO_SIZE_360P;

    int run() override;
    void process(lumo_frame_record& frame);
    unsigned char* apply_beauty(unsigned char* picture);
    void run_effects(unsigned char* picture);
    void send_to_encoder(const unsigned char* picture, uint32_t capture_time_ms);
    void free_beauty_filter();
    // Under the camera lock: creates the wrapper when there is none; false when it cannot.
    bool ensure_ar_wrapper();

    int encoder_size_code_ = LUMO_SIZE_QCIF;
    int device_id_ = -1;
    bool second_camera_ = false;
    std::unique_ptr<lumo_camera_264> sender_;
    std::list<std::unique_ptr<lumo_video_prev>> effects_;
    lumo_thread_mutex lock_;
    lumo_media_data* preview_sink_ = nullptr;
    std::atomic<bool> running_{false};
    int width_;
    int height_;
    int picture_bytes_;
    std::unique_ptr<thin_stretch> thin_;
    camera_frame_queue frames_;
    std::unique_ptr<lumo_get_frame> grabber_;
    int encoder_width_;
    int encoder_height_;
    std::vector<unsigned char> i420_;
    std::vector<unsigned char> beauty_out_;
    Lumo19EffectFcBtfctnBase* active_beauty_ = nullptr;
    Lumo19EffectFcBtfctnBase* beauty_filter_ = nullptr;
    std::atomic<int> white_level_{0};
    std::atomic<int> smooth_level_{0};
    std::atomic<int> dream_level_{-1};
    bool beauty_needs_init_ = true;
    int encoder_level_;
    bool preview_enabled_ = true;
    std::unique_ptr<lumo_ar> ar_;
    lumo_text_overlays text_;
    lumo_thread_base thread_;
};
