/*
 * Runs one camera grab loop on its own thread. open builds and opens the camera, then starts the
 * thread. run grabs into a frame record, stamps it with the time the grab started and pushes it to
 * the shared queue, starting at most one grab every kFrameIntervalMs. stop clears the running
 * flag, wakes any paced wait, stops the thread and only then releases the camera, so the loop is
 * done with the device before it goes.
 */
#include "lumo_get_frame.h"

#include "lumo_log.h"
#include "media_clock.h"

lumo_get_frame::lumo_get_frame(camera_frame_queue& queue, int device_id, int second_device_id,
                               int size_code)
    : device_id_(device_id),
      second_device_id_(second_device_id),
      queue_(queue),
      size_code_(size_code) {}

lumo_get_frame::~lumo_get_frame() {
    stop();
}

bool lumo_get_frame::open(int frame_rate_fps) {
    if (device_id_ < 0) {
        debug_info("lumo_get_frame err : dev_id0=%d", device_id_);
        return false;
    }
    camera_.reset(create_camera());
    if (!camera_ || !camera_->open(size_code_, device_id_, frame_rate_fps)) {
        // Dropping the camera on failure means set_rgb and set_mirror find no camera and do
        // nothing.
        camera_.reset();
        const lumo_picture_size size = lumo_size_of_code(size_code_);
        debug_info("cam->open w:%d h:%d camera id=%d error\n", size.width, size.height, device_id_);
        return false;
    }
    opened_ = true;
    // The flag is set before the thread starts so that run's loop does not end at once.
    running_ = true;
    thread_.start(this, "cam-grab");
    return true;
}

void lumo_get_frame::stop() {
    running_ = false;
    // Waking the semaphore ends a pending timed wait, so the loop sees running_ false without
    // sitting out the interval.
    wake_up_.unlock();
    thread_.stop();
    camera_.reset();
}

int lumo_get_frame::run() {
    std::unique_ptr<lumo_frame_record> frame;
    while (running_) {
        // A record is kept after a failed grab (result 0) and only replaced after a push has moved
        // it into the queue.
        if (!frame) {
            frame.reset(new lumo_frame_record);
            frame->second_picture = nullptr;
        }
        const uint32_t grab_start_ms = media_clock_ms();
        if (camera_->grab(frame.get()) != 0) {
            frame->capture_time_ms = grab_start_ms;
            queue_.push(std::move(frame));
        }
        // For example, a 30 ms grab leaves a 20 ms wait; a grab of 50 ms or more starts the next
        // one with no wait.
        const uint32_t elapsed_ms = media_clock_ms() - grab_start_ms;
        if (elapsed_ms < kFrameIntervalMs)
            wake_up_.lock(kFrameIntervalMs - elapsed_ms);
    }
    return 0;
}

void lumo_get_frame::set_rgb(int reset, double r, double g, double b) {
    if (!camera_)
        return;
    if (reset)
        camera_->set_rgb(0, 0, 0);
    camera_->set_rgb(r, g, b);
}

void lumo_get_frame::set_mirror(int mirror) {
    if (camera_)
        camera_->set_mirror(mirror);
}
