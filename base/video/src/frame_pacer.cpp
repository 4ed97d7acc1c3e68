/*
 * Keeps a steady-clock schedule one interval apart: start sets the schedule, and each wait sleeps
 * until the due time and then advances it.
 */
#include "frame_pacer.h"

#include <thread>

namespace lumo_video {

void frame_pacer::start(int frame_rate_fps) {
    // Needs a positive rate; at 25 fps the interval is 40 ms.
    interval_ =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) /
        frame_rate_fps;
    next_due_ = std::chrono::steady_clock::now();
}

void frame_pacer::wait_for_next_picture() {
    const auto now = std::chrono::steady_clock::now();
    if (now > next_due_ + interval_)
        next_due_ = now;
    std::this_thread::sleep_until(next_due_);
    next_due_ += interval_;
}

}  // namespace lumo_video
