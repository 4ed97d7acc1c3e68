// The queue of captured pictures between the grabber and the processing thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "lumoVideo.h"
#include "lumo_thread.h"

class camera_frame_queue {
public:
    // A picture is accepted while at most this many wait; a fuller queue drops the newest.
    static constexpr size_t kMaxWaiting = 30;

    // Grabber thread: appends the record and wakes the processing thread; false (the record is
    // freed) when the queue is full.
    bool push(std::unique_ptr<lumo_frame_record> frame);
    // Processing thread: the oldest record, or null when none waits.
    std::unique_ptr<lumo_frame_record> pop();
    // Processing thread: waits for a push or wake.
    void wait() { wake_up_.lock(); }
    // Wakes the waiting thread once (used to stop it).
    void wake() { wake_up_.unlock(); }
    void clear();
    size_t size();

private:
    std::mutex lock_;
    std::deque<std::unique_ptr<lumo_frame_record>> frames_;
    lumo_thread_sem wake_up_;
};
