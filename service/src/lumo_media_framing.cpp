/*
 * Writes the small per-frame header that goes in front of each video, audio or lyric payload; the
 * header size and field layout depend on the sender kind. For video, out[1] flags an H.264 key
 * frame and two little-endian words follow. Audio uses little-endian words, length first. Lyric
 * uses big-endian words, stamp first. An unknown kind writes nothing and yields 0.
 */
#include "lumo_media_framing.h"

#include "lumo_media_frame.h"

namespace {

constexpr uint8_t VIDEO_FRAME_MARK = 1;

// Least significant byte first: 0x01020304 becomes 04 03 02 01.
void put_le32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Most significant byte first: 0x01020304 becomes 01 02 03 04.
void put_be32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

}  // namespace

size_t lumo_frame_head_bytes(int kind) {
    switch (kind) {
        case LUMO_SENDER_VIDEO:
            return LUMO_VIDEO_FRAME_HEAD_BYTES;
        case LUMO_SENDER_AUDIO:
            return LUMO_AUDIO_FRAME_HEAD_BYTES;
        case LUMO_SENDER_LYRIC:
            return LUMO_LYRIC_FRAME_HEAD_BYTES;
        default:
            return 0;
    }
}

// out must hold at least lumo_frame_head_bytes(kind) bytes; the return value is that same size, or
// 0 for an unknown kind.
size_t lumo_write_frame_head(int kind, const uint8_t* payload, uint32_t payload_len, uint32_t stamp,
                             uint8_t* out) {
    switch (kind) {
        case LUMO_SENDER_VIDEO:
            // The video header fills bytes 0 through 9: mark, key-frame flag, 4-byte stamp at
            // offset 2, 4-byte length at offset 6.
            out[0] = VIDEO_FRAME_MARK;
            out[1] = lumo_is_h264_key_frame(payload, payload_len) ? 1 : 0;
            put_le32(out + 2, stamp);
            put_le32(out + 6, payload_len);
            break;
        case LUMO_SENDER_AUDIO:
            put_le32(out, payload_len);
            put_le32(out + 4, stamp);
            break;
        case LUMO_SENDER_LYRIC:
            put_be32(out, stamp);
            put_be32(out + 4, payload_len);
            break;
        default:
            return 0;
    }
    return lumo_frame_head_bytes(kind);
}
