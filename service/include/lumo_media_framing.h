// Byte formats of the media that the page senders write to page connections: the header of each
// sender kind. Pure functions over byte buffers. The key flag of video frames comes from the
// H.264 key-frame test of the media frames (lumo_is_h264_key_frame, lumo_media_frame.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds of page sender.
enum lumo_sender_kind : int {
    LUMO_SENDER_AUDIO = 1,  // AAC frames
    LUMO_SENDER_LYRIC = 3,  // lyric lines
    LUMO_SENDER_VIDEO = 4,  // H.264 access units
};

constexpr size_t LUMO_VIDEO_FRAME_HEAD_BYTES = 10;
constexpr size_t LUMO_AUDIO_FRAME_HEAD_BYTES = 8;
constexpr size_t LUMO_LYRIC_FRAME_HEAD_BYTES = 8;
constexpr size_t LUMO_FRAME_HEAD_MAX_BYTES = 10;
// Page senders write header and frame from one 1 MiB buffer, so no frame is larger than this.
constexpr size_t LUMO_SENDER_BUFFER_BYTES = 1048576;
constexpr size_t LUMO_SENDER_MAX_FRAME_BYTES = LUMO_SENDER_BUFFER_BYTES;

// Header size of a sender kind, 0 for an unknown kind.
size_t lumo_frame_head_bytes(int kind);

// Writes the header of one frame for the sender kind into out (lumo_frame_head_bytes(kind)
// bytes): video 1, key flag, stamp LE, length LE; audio length LE, stamp LE; lyric stamp BE,
// length BE. The key flag is tested on payload. Returns the header size, 0 for an unknown kind.
size_t lumo_write_frame_head(int kind, const uint8_t* payload, uint32_t payload_len, uint32_t stamp,
                             uint8_t* out);
