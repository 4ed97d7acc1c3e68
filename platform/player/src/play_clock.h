// The position of a playing file: runs with the monotonic clock, holds while paused and jumps
// on a seek. Not locked: its owner guards it.
#pragma once

#include <cstdint>

#include "lumo_clock.h"

namespace lumo_player {

class play_clock {
public:
    // Position in milliseconds.
    int64_t position_ms() const {
        return paused_ ? base_ms_ : base_ms_ + static_cast<int64_t>(lumo_time_ms64() - base_tick_);
    }
    bool paused() const { return paused_; }
    void set_position(int64_t position_ms) {
        base_ms_ = position_ms;
        base_tick_ = lumo_time_ms64();
    }
    void set_paused(bool paused) {
        if (paused == paused_)
            return;
        set_position(position_ms());
        paused_ = paused;
    }

private:
    int64_t base_ms_ = 0;
    uint64_t base_tick_ = 0;
    bool paused_ = false;
};

}  // namespace lumo_player
