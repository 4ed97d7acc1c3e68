// A one-slot mailbox for preview pictures: the camera thread puts the newest picture in, the UI
// thread takes it out. A picture not yet taken is replaced by the next one, so a slow UI drops
// pictures instead of queueing them. The slot's buffers are reused: no allocation per picture
// once the sizes settle. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CFrameMailbox {
public:
    // Copies the picture into the slot. True when the slot was empty before, i.e. the taker
    // must be told; false when an untaken picture was replaced (the taker is already told).
    bool put(const void* data, size_t length);
    // Moves the newest picture into picture (its old buffer goes back to the slot). False when
    // no new picture arrived since the last take.
    bool take(std::vector<uint8_t>& picture);
    // Pictures replaced before they were taken.
    uint64_t dropped() const;

private:
    mutable std::mutex lock_;
    std::vector<uint8_t> slot_;
    bool full_ = false;
    uint64_t dropped_ = 0;
};
