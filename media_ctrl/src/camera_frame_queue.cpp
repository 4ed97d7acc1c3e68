/*
 * A mutex-guarded deque of frame records paired with a semaphore: push appends and signals, and
 * the consumer waits on the semaphore and then pops the oldest record, which may be null.
 */
#include "camera_frame_queue.h"

bool camera_frame_queue::push(std::unique_ptr<lumo_frame_record> frame) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (frames_.size() > kMaxWaiting)
            return false;
        frames_.push_back(std::move(frame));
    }
    // Signalled only after the mutex is released, so the woken thread can take the lock at once.
    wake_up_.unlock();
    return true;
}

std::unique_ptr<lumo_frame_record> camera_frame_queue::pop() {
    std::lock_guard<std::mutex> guard(lock_);
    if (frames_.empty())
        return nullptr;
    std::unique_ptr<lumo_frame_record> frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

void camera_frame_queue::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    frames_.clear();
}

size_t camera_frame_queue::size() {
    std::lock_guard<std::mutex> guard(lock_);
    return frames_.size();
}
