/*
 * Detects key frames in H.264 and H.265 Annex-B data from the type of the first NAL unit, and
 * keeps frames in a list ordered by stamp for the recorder. The list places each frame by scanning
 * back from its end and puts video before audio at equal stamps. It refuses a second frame with
 * the same kind and stamp, and it counts the video frames it holds.
 */
#include "lumo_media_frame.h"

namespace {

// The first byte after a leading 3- or 4-byte start code, or nullptr when there is none left.
const uint8_t* first_nal_byte(const uint8_t* data, size_t length) {
    size_t skip = 0;
    if (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
        skip = 4;
    } else if (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
        skip = 3;
    }
    // A bare start code leaves nothing to read, so 00 00 00 01 gives nullptr. Data without a start
    // code is read from its first byte.
    return skip < length ? data + skip : nullptr;
}

}  // namespace

bool lumo_is_h264_key_frame(const uint8_t* data, size_t length) {
    const uint8_t* nal = first_nal_byte(data, length);
    if (nal == nullptr)
        return false;
    // Type 5 is an IDR slice and type 7 an SPS, so an access unit that starts with its SPS counts
    // as key.
    const int type = *nal & 0x1F;
    return type == 5 || type == 7;
}

bool lumo_is_h265_key_frame(const uint8_t* data, size_t length) {
    const uint8_t* nal = first_nal_byte(data, length);
    if (nal == nullptr)
        return false;
    // The H.265 type sits in bits 1..6 of the first header byte; for example, 0x26 gives 19 and
    // 0x40 gives 32.
    switch ((*nal >> 1) & 0x3F) {
        case 19:
        case 20:
        case 32:
        case 33:
        case 34:
        case 39:
        case 40:
            return true;
        default:
            return false;
    }
}

bool lumo_is_key_frame(int kind, const uint8_t* data, size_t length) {
    if (kind == LUMO_KIND_H264)
        return lumo_is_h264_key_frame(data, length);
    if (kind == LUMO_KIND_H265)
        return lumo_is_h265_key_frame(data, length);
    // Audio and unknown kinds never count as key frames.
    return false;
}

namespace {

// True when a frame of (stamp, kind) belongs behind the queued frame: a later stamp, or the same
// stamp where video goes before audio.
bool belongs_after(uint32_t stamp, int kind, const lumo_media_frame& queued) {
    // At an equal stamp the new frame goes behind, unless it is video and the queued frame is
    // audio.
    if (stamp == queued.stamp)
        return !lumo_is_video_kind(kind) || lumo_is_video_kind(queued.kind);
    return lumo_stamp_after(stamp, queued.stamp);
}

}  // namespace

bool lumo_ordered_frames::insert(const uint8_t* data, size_t length, uint32_t stamp, int kind) {
    auto pos = frames_.end();
    // Walking back from the end costs a single comparison for a frame that arrives in order.
    while (pos != frames_.begin() && !belongs_after(stamp, kind, *std::prev(pos)))
        --pos;
    // A duplicate (stamp, kind) is refused wherever it sits, and nothing is inserted.
    for (const lumo_media_frame& queued : frames_) {
        if (queued.stamp == stamp && queued.kind == kind)
            return false;
    }
    lumo_media_frame frame;
    frame.stamp = stamp;
    frame.kind = kind;
    frame.bytes.assign(data, data + length);
    frames_.insert(pos, std::move(frame));
    // insert, pop_front and clear keep video_count_ in step with the list.
    if (lumo_is_video_kind(kind))
        ++video_count_;
    return true;
}

lumo_media_frame lumo_ordered_frames::pop_front() {
    // Precondition: the list is not empty.
    lumo_media_frame frame = std::move(frames_.front());
    frames_.pop_front();
    if (lumo_is_video_kind(frame.kind))
        --video_count_;
    return frame;
}

void lumo_ordered_frames::clear() {
    frames_.clear();
    video_count_ = 0;
}
