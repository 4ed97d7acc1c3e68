// Reads the decoded pictures of a file's first video stream in order (FFmpeg), at native size.
#pragma once

#include <string>

#include "local_media_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace lumo_video {

class video_file_reader {
public:
    // Results of next_frame.
    static constexpr int kFrame = 1;
    static constexpr int kNotReady = 0;
    static constexpr int kEnd = -1;
    static constexpr int kError = -2;

    video_file_reader() = default;
    ~video_file_reader();
    video_file_reader(const video_file_reader&) = delete;
    video_file_reader& operator=(const video_file_reader&) = delete;

    // Opens the file and the decoder of its best video stream. False with a log line otherwise.
    bool open(const std::string& path);
    // Decodes the next picture: kFrame with *frame valid until the next call; kNotReady when
    // `packet_budget` packets were read without a picture; kEnd at the end; kError when not open.
    int next_frame(AVFrame** frame, int packet_budget = 64);
    // Starts again at the beginning. False when the file cannot seek.
    bool rewind();
    // Display time of a frame in milliseconds (its duration in the stream, 0 if unknown).
    int frame_duration_ms(const AVFrame* frame) const;

private:
    void release();
    bool open_decoder();
    // Feeds the decoder one packet; false when the decoder is fully drained.
    bool feed_decoder();

    std::string path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_index_ = -1;
    bool input_ended_ = false;
};

}  // namespace lumo_video
