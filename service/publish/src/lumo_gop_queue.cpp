/*
 * Holds the frames for one publish target in a byte ring and a matching circular table of entries,
 * both sized once from the limits. push asks fits whether a frame may enter. When it may not,
 * whole groups are cut from the newest end by drop_newest, which also moves the write position
 * back. pop and drop_oldest take frames from the head. waiting_for_key_ keeps a cut group cut
 * across later pushes until the next key frame arrives.
 */
#include "lumo_gop_queue.h"

#include <algorithm>
#include <cstring>

#include "lumo_media_frame.h"

// The max with 1 keeps both allocations from being empty when a limit is 0; with bytes 0, push
// drops every frame before append is reached.
lumo_gop_queue::lumo_gop_queue(const lumo_gop_queue_limits& limits)
    : limits_(limits),
      ring_(new uint8_t[std::max<size_t>(limits.bytes, 1)]),
      entries_(std::max<size_t>(limits.frames, 1)) {}

bool lumo_gop_queue::fits(size_t length, uint32_t stamp) const {
    if (count_ >= entries_.size() || used_bytes_ + length > limits_.bytes)
        return false;
    // The difference is taken in 32 bits and read as signed, so stamps may wrap: an oldest stamp
    // of 4294967000 and a new stamp of 296 give a span of 592 ms.
    return count_ == 0 ||
           static_cast<int32_t>(stamp - at(0).stamp) <= static_cast<int32_t>(limits_.span_ms);
}

bool lumo_gop_queue::push(const uint8_t* data, size_t length, uint32_t stamp, int kind) {
    if (data == nullptr || length == 0 || length > limits_.bytes) {
        ++dropped_;
        return false;
    }
    const bool key = lumo_is_key_frame(kind, data, length);
    // A frame was cut earlier, so this group has lost a frame; its remaining frames are refused
    // until a key frame starts a new group.
    if (waiting_for_key_ && !key) {
        ++dropped_;
        return false;
    }
    waiting_for_key_ = false;
    if (key && holding_)
        clear();
    if (!fits(length, stamp)) {
        drop_unsent_groups();
        // Any other frame belongs to a group that was just dropped or cannot grow any more.
        if (!key) {
            waiting_for_key_ = true;
            ++dropped_;
            return false;
        }
        if (!fits(length, stamp))
            clear();
    }
    append(data, length, stamp, kind, key);
    return true;
}

void lumo_gop_queue::append(const uint8_t* data, size_t length, uint32_t stamp, int kind,
                            bool key) {
    const size_t capacity = limits_.bytes;
    // A frame that reaches the ring's end is split: with capacity 100, offset 90 and length 20, 10
    // bytes go to the end and 10 to the start. fits keeps used_bytes_ within capacity, so live
    // frames are never overwritten.
    const size_t first = std::min(length, capacity - write_offset_);
    std::memcpy(ring_.get() + write_offset_, data, first);
    std::memcpy(ring_.get(), data + first, length - first);
    entries_[(head_ + count_) % entries_.size()] = entry{stamp, kind, key, write_offset_, length};
    ++count_;
    used_bytes_ += length;
    write_offset_ = (write_offset_ + length) % capacity;
}

// Drops every frame from the first queued video key frame on.
void lumo_gop_queue::drop_unsent_groups() {
    // With [P P K P P] queued, first_key is 2, so only the two frames of the GOP already being
    // sent stay.
    size_t first_key = 0;
    while (first_key < count_ && !at(first_key).key)
        ++first_key;
    drop_newest(first_key);
}

// Removes the newest frames until keep remain; the write position goes back with them.
void lumo_gop_queue::drop_newest(size_t keep) {
    while (count_ > keep) {
        const entry& newest = at(count_ - 1);
        // After the loop this is the offset of the oldest frame dropped, where the next append
        // writes.
        write_offset_ = newest.offset;
        used_bytes_ -= newest.length;
        --count_;
        ++dropped_;
    }
}

void lumo_gop_queue::drop_oldest() {
    used_bytes_ -= at(0).length;
    head_ = (head_ + 1) % entries_.size();
    --count_;
    ++dropped_;
}

bool lumo_gop_queue::pop(uint8_t* out, size_t capacity, lumo_queued_frame& frame) {
    while (count_ > 0) {
        const entry oldest = at(0);
        if (oldest.length > capacity) {
            drop_oldest();
            continue;
        }
        const size_t first = std::min(oldest.length, limits_.bytes - oldest.offset);
        std::memcpy(out, ring_.get() + oldest.offset, first);
        std::memcpy(out + first, ring_.get(), oldest.length - first);
        frame = lumo_queued_frame{oldest.stamp, oldest.kind, oldest.key, oldest.length};
        used_bytes_ -= oldest.length;
        head_ = (head_ + 1) % entries_.size();
        --count_;
        return true;
    }
    return false;
}

bool lumo_gop_queue::drop_until_key_frame() {
    while (count_ > 0 && !at(0).key)
        drop_oldest();
    return count_ > 0;
}

void lumo_gop_queue::clear() {
    drop_newest(0);
    // Resetting both positions to zero is only valid because drop_newest(0) has just emptied the
    // queue.
    head_ = 0;
    write_offset_ = 0;
}
