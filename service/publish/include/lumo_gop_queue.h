// The bounded frame queue in front of one publish target. Not thread-safe: the owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct lumo_gop_queue_limits {
    size_t bytes = 4 * 1024 * 1024;  // frame bytes held at most
    size_t frames = 1024;            // frames held at most
    uint32_t span_ms = 4000;         // newest stamp minus oldest stamp at most
};

// One frame taken out of the queue; its bytes were copied to the caller's buffer.
struct lumo_queued_frame {
    uint32_t stamp = 0;
    int kind = 0;
    bool key = false;
    size_t length = 0;
};

// Frames in arrival order in buffers sized once at construction (nothing is allocated per
// frame). When a frame does not fit the limits, whole groups of pictures go: every frame from
// the first queued video key frame on (the GOPs the consumer has not begun), and unless the
// frame is a key frame, it and everything after it until the next key frame. A key frame that
// still does not fit clears the queue. So the consumer only ever sees a GOP from its key frame
// on, possibly cut short at its end, never one without its head.
class lumo_gop_queue {
public:
    explicit lumo_gop_queue(const lumo_gop_queue_limits& limits);

    // Copies one frame in (video: an Annex-B access unit; audio: a raw AAC frame). False when the
    // frame was dropped.
    bool push(const uint8_t* data, size_t length, uint32_t stamp, int kind);
    // Moves the oldest frame's bytes into out (capacity bytes). False when the queue is empty.
    // A frame larger than capacity is dropped (counted) and the next one is taken.
    bool pop(uint8_t* out, size_t capacity, lumo_queued_frame& frame);
    // Drops the frames ahead of the first queued video key frame. True when one is now first.
    bool drop_until_key_frame();
    // While holding, each arriving key frame first clears the queue: only the newest GOP waits
    // (the consumer is not sending, and stale pictures would only add delay).
    void set_holding(bool holding) { holding_ = holding; }
    // Drops everything queued.
    void clear();

    size_t size() const { return count_; }
    size_t bytes() const { return used_bytes_; }
    uint64_t dropped() const { return dropped_; }

private:
    struct entry {
        uint32_t stamp;
        int kind;
        bool key;
        size_t offset;
        size_t length;
    };

    bool fits(size_t length, uint32_t stamp) const;
    void append(const uint8_t* data, size_t length, uint32_t stamp, int kind, bool key);
    void drop_unsent_groups();
    void drop_newest(size_t keep);
    void drop_oldest();
    const entry& at(size_t index) const { return entries_[(head_ + index) % entries_.size()]; }

    const lumo_gop_queue_limits limits_;
    std::unique_ptr<uint8_t[]> ring_;
    std::vector<entry> entries_;
    size_t head_ = 0;
    size_t count_ = 0;
    size_t used_bytes_ = 0;
    size_t write_offset_ = 0;
    bool waiting_for_key_ = false;
    bool holding_ = false;
    uint64_t dropped_ = 0;
};
