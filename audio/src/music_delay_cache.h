// Delays the music part of the frames by a number of blocks against the voice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mfx_blocks.h"

namespace MFX::Audio {

// With a cache count C above 0, music blocks are held until more than C are waiting and then
// released one per frame, so music reaches the mix C + 1 intervals late; when music stops the
// held blocks drain one per frame. Used on the preprocess thread only; storage grows only when C
// grows.
class MusicDelayCache {
public:
    // Takes the frame's music block (when it carries music) and puts the block due now in its
    // place (flag 0, length 0 when none is due).
    void apply(StampedBlock& music, uint16_t cache_count);
    void clear();

private:
    void push(const StampedBlock& block);
    void pop(StampedBlock& block);

    bool hold_ = true;
    std::vector<StampedBlock> slots_;
    size_t head_ = 0;
    size_t size_ = 0;
};

}  // namespace MFX::Audio
