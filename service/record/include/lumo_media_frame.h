// Encoded media frames as the service queues them: kind, timestamp and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

// Media kinds of the channel objects and queues.
enum lumo_media_kind : int {
    LUMO_KIND_AUDIO = 1,
    LUMO_KIND_H265 = 2,
    LUMO_KIND_H264 = 4,
};

inline bool lumo_is_video_kind(int kind) {
    return kind == LUMO_KIND_H264 || kind == LUMO_KIND_H265;
}

// True when an H.264 access unit is a key frame: after an optional 00 00 01 or 00 00 00 01
// start code, the NAL type (low five bits) is 5 (IDR slice) or 7 (sequence parameter set).
bool lumo_is_h264_key_frame(const uint8_t* data, size_t length);

// True when an H.265 access unit is a key frame: the NAL type (bits 1 to 6 of the byte after the
// start code) is 19, 20 (IDR), 32, 33, 34 (parameter sets) or 39, 40 (SEI).
bool lumo_is_h265_key_frame(const uint8_t* data, size_t length);

// Key-frame test by kind; audio frames are never key frames.
bool lumo_is_key_frame(int kind, const uint8_t* data, size_t length);

// Timestamp order with wrap-around: a sorts after b when (a - b) modulo 2^32 is at most 10000.
inline bool lumo_stamp_after(uint32_t a, uint32_t b) {
    return a - b <= 10000u;
}

// Receives each encoded frame the show sends (an Annex-B H.264 access unit or a raw AAC frame)
// on the encoder and voice threads; data is valid only during the call. Must not block.
class lumo_frame_tap {
public:
    virtual void put_frame(const uint8_t* data, size_t length, uint32_t stamp, int kind) = 0;

protected:
    ~lumo_frame_tap() = default;
};

struct lumo_media_frame {
    uint32_t stamp = 0;
    int kind = 0;
    std::vector<uint8_t> bytes;
};

// Frames kept in timestamp order; at the same timestamp video goes before audio. A frame of the
// same kind and timestamp as one already queued is a duplicate and refused; a video frame and an
// audio frame of the same millisecond are both kept. Not thread-safe: the owner guards it.
class lumo_ordered_frames {
public:
    // Inserts a copy of the frame in order; false (nothing stored) for a duplicate.
    bool insert(const uint8_t* data, size_t length, uint32_t stamp, int kind);
    // Removes and returns the oldest frame; the list must not be empty.
    lumo_media_frame pop_front();
    void clear();
    size_t size() const { return frames_.size(); }
    bool empty() const { return frames_.empty(); }
    size_t video_count() const { return video_count_; }

private:
    std::list<lumo_media_frame> frames_;
    size_t video_count_ = 0;
};
