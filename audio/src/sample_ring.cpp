/*
 * A mutex-guarded circular sample buffer: each write and read copies in at most two memcpy pieces
 * around the wrap point and keeps level_ as the fill count. A read also releases a writer waiting
 * for room.
 */
#include "sample_ring.h"

#include <algorithm>
#include <cstring>

namespace MFX::Audio {

SampleRing::SampleRing(int32_t writer_threshold, bool writer_waits)
    : writer_threshold_(writer_threshold),
      writer_waits_(writer_waits),
      samples_(kCapacitySamples) {}

int32_t SampleRing::write(const int16_t* samples, int32_t count) {
    lumo_mutex guard(mutex_);
    const int32_t stored = std::min(count, kCapacitySamples - level_);
    // Example: with write_index_ 102300 and 400 samples stored, 100 go to the end, 300 to the
    // start, and write_index_ becomes 300.
    const int32_t first = std::min(stored, kCapacitySamples - write_index_);
    std::memcpy(&samples_[write_index_], samples, first * sizeof(int16_t));
    std::memcpy(&samples_[0], samples + first, (stored - first) * sizeof(int16_t));
    write_index_ = (write_index_ + stored) % kCapacitySamples;
    level_ += stored;
    return stored;
}

int32_t SampleRing::read(int16_t* samples, int32_t count) {
    lumo_mutex guard(mutex_);
    const int32_t taken = std::min(count, level_);
    const int32_t first = std::min(taken, kCapacitySamples - read_index_);
    std::memcpy(samples, &samples_[read_index_], first * sizeof(int16_t));
    std::memcpy(samples + first, &samples_[0], (taken - first) * sizeof(int16_t));
    read_index_ = (read_index_ + taken) % kCapacitySamples;
    level_ -= taken;
    // Set on every read that leaves the level below the threshold; the waiting writer re-checks
    // the level, so extra signals are harmless.
    if (writer_waits_ && level_ < writer_threshold_)
        writer_event_.set();
    return taken;
}

int32_t SampleRing::level() {
    lumo_mutex guard(mutex_);
    return level_;
}

bool SampleRing::wait_for_room() {
    // The level is rechecked after each wake. Without writer_waits this returns at once with
    // !released_.
    while (writer_waits_ && !released_) {
        if (level() < writer_threshold_)
            return true;
        writer_event_.wait(LUMO_INFINITE);
    }
    return !released_;
}

void SampleRing::reset() {
    {
        lumo_mutex guard(mutex_);
        read_index_ = write_index_ = level_ = 0;
        // Set under the mutex before the event, so the woken writer sees it and returns false.
        released_ = true;
    }
    writer_event_.set();
}

}  // namespace MFX::Audio
