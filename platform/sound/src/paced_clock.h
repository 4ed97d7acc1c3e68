// Real-time pacing for the devices that have no sound card behind them (internal).
#pragma once

#include <chrono>
#include <cstdint>

#include "lumo_thread.h"

namespace lumo_sound_internal {

// Ticks once per period on the monotonic clock. Deadlines advance by whole periods from the
// start, so pacing does not drift; a tick that is late by up to four periods is caught up at
// once, a longer stall starts again from now instead of bursting.
class paced_clock {
public:
    explicit paced_clock(std::chrono::microseconds period) : period_(period) {}

    void restart() { deadline_ = std::chrono::steady_clock::now(); }

    // Waits until the next tick. `wake` interrupts the wait: false when it was taken (stop).
    bool wait_next_tick(lumo_thread_sem& wake) {
        deadline_ += period_;
        const auto now = std::chrono::steady_clock::now();
        if (deadline_ + period_ * 4 < now)
            deadline_ = now;
        if (deadline_ <= now)
            return true;
        const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
        return !wake.lock(static_cast<uint32_t>(wait_ms.count()));
    }

private:
    std::chrono::microseconds period_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now();
};

}  // namespace lumo_sound_internal
