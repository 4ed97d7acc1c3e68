// One connection to a publish server through libavformat: FLV over rtmp(s), MPEG-TS over srt.
// The frames are muxed as they are (never re-encoded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lumo_gop_queue.h"
#include "lumo_publish_url.h"

struct AVFormatContext;
struct AVPacket;

// Asked by libavformat while it blocks in connect, write or close; true aborts the operation.
class lumo_io_interrupt {
public:
    virtual bool should_abort() = 0;

protected:
    ~lumo_io_interrupt() = default;
};

class lumo_publish_muxer {
public:
    lumo_publish_muxer() = default;
    ~lumo_publish_muxer();
    lumo_publish_muxer(const lumo_publish_muxer&) = delete;
    lumo_publish_muxer& operator=(const lumo_publish_muxer&) = delete;

    // Connects and writes the stream header. key_frame: the Annex-B key frame the stream starts
    // with (its SPS and PPS become the video configuration); asc: the AAC AudioSpecificConfig
    // (asc_len 0: no audio stream). The frame stamps count from key_stamp. 0, or a negative
    // libavformat error with its text in error().
    int open(const std::string& url, const lumo_publish_url& parsed, const uint8_t* key_frame,
             size_t key_len, uint32_t key_stamp, const uint8_t* asc, size_t asc_len,
             lumo_io_interrupt* interrupt);
    // Writes one frame. Audio without an audio stream, and frames stamped before the stream's
    // start or not after the stream's last frame, are skipped (returns 1). 0, 1, or a negative
    // error.
    int write(const lumo_queued_frame& frame, const uint8_t* data);
    // Ends the stream (the trailer when graceful) and disconnects. Safe when not open.
    void close(bool graceful);

    bool is_open() const { return context_ != nullptr; }
    // Bytes handed to all connections of this muxer so far.
    int64_t bytes_sent() const { return closed_bytes_ + session_bytes_; }
    // The last failure: its text and libavformat code (0: none since the last open).
    const std::string& error() const { return error_; }
    int error_code() const { return error_code_; }

private:
    int fail(int code, const char* what);
    bool add_video_stream(const uint8_t* key_frame, size_t key_len);
    bool add_audio_stream(const uint8_t* asc, size_t asc_len);

    AVFormatContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;  // made at open: nothing is allocated per frame here
    int64_t closed_bytes_ = 0;    // bytes of the connections already closed
    int64_t session_bytes_ = 0;   // bytes of the open connection
    int video_index_ = -1;
    int audio_index_ = -1;
    uint32_t base_stamp_ = 0;
    int64_t last_pts_ms_[2] = {-1, -1};
    std::string error_;
    int error_code_ = 0;
};

// The sample rate and channel count an AudioSpecificConfig names; false when it is too short
// or names an explicit rate or channel layout this publisher does not carry.
bool lumo_aac_config_format(const uint8_t* asc, size_t asc_len, int& sample_rate_hz, int& channels);

// The SPS and PPS NAL units of an Annex-B access unit, each behind a 4-byte start code, or
// empty when it carries no SPS or no PPS.
std::string lumo_annexb_parameter_sets(const uint8_t* access_unit, size_t length);
