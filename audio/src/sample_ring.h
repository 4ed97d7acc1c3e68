// A ring of 16-bit samples between a producer and a consumer thread, with optional waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "lumo_thread.h"

namespace MFX::Audio {

// Capacity 102400 samples. A write stores at most the free space (the rest is dropped); a read
// returns at most the fill level (a consumer polls it once per block). With `writer_waits` the
// producer calls wait_for_room() before a write: it sleeps on the writer event while the level is
// at or above the writer threshold, and the consumer's read signals that event once the level drops
// below. reset() empties the ring and releases a waiting writer. All calls are thread-safe;
// allocation happens only in the constructor.
class SampleRing {
public:
    static constexpr int32_t kCapacitySamples = 102400;

    SampleRing(int32_t writer_threshold, bool writer_waits);

    int32_t write(const int16_t* samples, int32_t count);
    int32_t read(int16_t* samples, int32_t count);
    int32_t level();

    // Blocks while the level is at or above the writer threshold (only when writer_waits), until
    // room appears or reset() releases it. False when released by reset().
    bool wait_for_room();
    // Empties the ring and wakes the writer; a writer in wait_for_room returns false until the
    // next rearm().
    void reset();
    // Lets wait_for_room block again after a reset.
    void rearm() { released_ = false; }

private:
    const int32_t writer_threshold_;
    const bool writer_waits_;
    std::vector<int16_t> samples_;
    int32_t read_index_ = 0;
    int32_t write_index_ = 0;
    int32_t level_ = 0;
    std::atomic<bool> released_{false};
    lumo_event writer_event_;
    lumo_thread_mutex mutex_;
};

}  // namespace MFX::Audio
