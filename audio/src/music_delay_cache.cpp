/*
 * Delays music blocks against the voice. apply() first sets the hold state, then grows the slot
 * ring if needed, queues the incoming music block, and finally releases the oldest held block. The
 * slot ring is a circular buffer indexed from head_ with size_ entries.
 */
#include "music_delay_cache.h"

namespace MFX::Audio {

void MusicDelayCache::apply(StampedBlock& music, uint16_t cache_count) {
    if (cache_count == 0)
        return;
    // An empty cache starts holding again. With C = 2, blocks queue on frames 1 to 3, and frame 4
    // finds more than C waiting and releases frame 1's block, C + 1 intervals late.
    if (size_ == 0)
        hold_ = true;
    if (size_ > cache_count)
        hold_ = false;
    // The first call allocates C + 2 slots, because the ring starts empty.
    if (size_ + 1 >= slots_.size() && slots_.size() < size_t{cache_count} + 2) {
        // Grow (rare: only when the cache count was raised) keeping the order of the held blocks.
        std::vector<StampedBlock> grown(size_t{cache_count} + 2);
        for (size_t i = 0; i < size_; ++i)
            grown[i] = slots_[(head_ + i) % slots_.size()];
        slots_ = std::move(grown);
        head_ = 0;
    }
    if (music.flag != 0) {
        push(music);
        music.flag = 0;
        // Empty the caller's block now; it is refilled below only when a block is due.
        music.length_bytes = 0;
    }
    if (!hold_ && size_ > 0)
        pop(music);
}

void MusicDelayCache::clear() {
    head_ = size_ = 0;
    hold_ = true;
}

void MusicDelayCache::push(const StampedBlock& block) {
    // A block that finds every slot full is dropped.
    if (size_ == slots_.size())
        return;
    slots_[(head_ + size_) % slots_.size()] = block;
    ++size_;
}

void MusicDelayCache::pop(StampedBlock& block) {
    block = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --size_;
}

}  // namespace MFX::Audio
