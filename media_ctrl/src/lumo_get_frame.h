// The grabber: takes pictures from the camera device at a fixed pace and queues them.
#pragma once

#include <atomic>
#include <memory>

#include "camera_frame_queue.h"
#include "lumoVideo.h"
#include "lumo_thread.h"

class lumo_get_frame final : public _lumo_thread_base {
public:
    // Shortest time between two grabs: at most 20 pictures per second leave the grabber.
    static constexpr uint32_t kFrameIntervalMs = 50;

    // Pictures go to queue, which must outlive the grabber.
    lumo_get_frame(camera_frame_queue& queue, int device_id, int second_device_id, int size_code);
    // Stops the thread and closes the devices.
    ~lumo_get_frame() override;

    // Opens the first device at frame_rate_fps and starts the thread ("cam-grab"). False (with
    // a log line) for a negative device id or a device that does not open.
    bool open(int frame_rate_fps);
    bool is_open() const { return opened_; }
    // The pipeline opens one device; the second device id is stored only.
    bool has_second_device() const { return false; }

    // Colour balance and mirroring on the open device; any thread.
    void set_rgb(int reset, double r, double g, double b);
    void set_mirror(int mirror);

private:
    int run() override;
    void stop();

    int device_id_;
    int second_device_id_;
    std::unique_ptr<Camera> camera_;
    bool opened_ = false;
    std::atomic<bool> running_{false};
    camera_frame_queue& queue_;
    int size_code_;
    lumo_thread_sem wake_up_;
    lumo_thread_base thread_;
};
