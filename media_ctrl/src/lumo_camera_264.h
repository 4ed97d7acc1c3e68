// The H.264 sender of one role: encodes the camera's I420 pictures on its own thread and
// delivers each access unit to the role's network endpoint at once and to the page endpoint
// through the paced page sender.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "lumoVideo.h"
#include "lumo_media_ctrl.h"
#include "lumo_thread.h"
#include "lumo_video_send2flash.h"

class lumo_camera_264 final : public _lumo_thread_base {
public:
    // A picture is queued while at most this many wait; a fuller queue drops it.
    static constexpr size_t kMaxWaiting = 20;

    // Builds the encoder for size_code (1: 176 x 144 at small_h264_br, else the size code's
    // picture at local_h264_br) and starts the encoder thread ("h264-enc"). Failures
    // ("get video param err", "new H264Encoder(600000) err", "h264enc->init err") leave a sender
    // that drops every picture. slot (may be null) and page_endpoint (may be null) are lent and
    // must outlive the sender.
    lumo_camera_264(int size_code, lumo_media_data* page_endpoint, media_endpoint_slot* slot,
                    int level);
    // Stops the thread; queued pictures and page packets are freed without being sent.
    ~lumo_camera_264() override;

    // Camera processing thread: queues a copy of the I420 picture of the sender's size
    // (width*height*3/2 bytes). Dropped when not ready, when bytes is not the picture size, or
    // with "lumo_camera_264 list size=%u" when more than 20 pictures wait.
    void push(const unsigned char* i420, int bytes, uint32_t capture_time_ms);

    bool ready() const { return ready_; }
    int size_code() const { return size_code_; }
    // The encoder's sequence and picture parameter sets, copied when the encoder was built.
    // -1 when the sender is not ready. The blocks live as long as the sender.
    int get_headers(void** sps, int* sps_len, void** pps, int* pps_len);

private:
    struct picture {
        std::vector<unsigned char> i420;
        uint32_t capture_time_ms;
    };

    int run() override;
    bool build_encoder(int level);
    void notify_endpoint(int code);
    void deliver(const unsigned char* access_unit, int length, uint32_t capture_time_ms);

    std::unique_ptr<H264Encoder> encoder_;
    std::atomic<bool> ready_{false};
    int size_code_;
    size_t picture_bytes_;
    std::deque<picture> pictures_;
    lumo_media_data* page_endpoint_;
    lumo_thread_sem wake_up_;
    std::mutex queue_lock_;
    media_endpoint_slot* slot_;
    std::vector<unsigned char> sps_;
    std::vector<unsigned char> pps_;
    lumo_video_send2flash page_sender_;
    lumo_thread_base thread_;
};
