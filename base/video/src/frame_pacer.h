// Paces a virtual camera at its frame rate, as a real device delivers pictures.
#pragma once

#include <chrono>

namespace lumo_video {

class frame_pacer {
public:
    // Restarts the schedule: the first picture is due at once.
    void start(int frame_rate_fps);
    // Sleeps until the next picture is due (at most one frame interval). When the caller fell
    // more than one interval behind, the schedule restarts from now instead of catching up in a
    // burst.
    void wait_for_next_picture();

private:
    std::chrono::steady_clock::duration interval_{};
    std::chrono::steady_clock::time_point next_due_{};
};

}  // namespace lumo_video
