/*
 * Keeps a single slot guarded by a mutex. put overwrites the slot every time and counts a drop
 * when the slot was still full, and take swaps the picture out.
 */
#include "bridge/frame_mailbox.h"

#include <cstring>

bool CFrameMailbox::put(const void* data, size_t length) {
    std::lock_guard<std::mutex> guard(lock_);
    slot_.resize(length);
    std::memcpy(slot_.data(), data, length);
    if (full_) {
        ++dropped_;
        return false;
    }
    full_ = true;
    return true;
}

bool CFrameMailbox::take(std::vector<uint8_t>& picture) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!full_)
        return false;
    // The swap hands the caller's old buffer back to the slot, so the next put reuses its
    // capacity.
    picture.swap(slot_);
    full_ = false;
    return true;
}

uint64_t CFrameMailbox::dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}
