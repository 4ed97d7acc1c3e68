// Helpers of the video library tests: fixtures made with the ffmpeg command-line tool, picture
// comparison and an independent H.264 decoder (libavcodec).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace video_test {

// Runs the ffmpeg command-line tool quietly with the given arguments; true on exit status 0.
inline bool run_ffmpeg(const std::string& arguments) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

// Peak signal-to-noise ratio of two byte buffers of equal length, in dB (99 for equal buffers).
inline double psnr_db(const uint8_t* a, const uint8_t* b, size_t bytes) {
    double squared = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const double difference = double(a[i]) - double(b[i]);
        squared += difference * difference;
    }
    if (squared == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(bytes) / squared);
}

inline double psnr_db(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() ? psnr_db(a.data(), b.data(), a.size()) : 0.0;
}

// Decodes H.264 access units one at a time with libavcodec's decoder in low-delay mode.
class h264_decoder {
public:
    h264_decoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = avcodec_alloc_context3(codec);
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context_->thread_count = 1;
        opened_ = avcodec_open2(context_, codec, nullptr) == 0;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~h264_decoder() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }
    h264_decoder(const h264_decoder&) = delete;
    h264_decoder& operator=(const h264_decoder&) = delete;

    // Decodes one access unit; on a picture, fills `i420` (contiguous planes) and returns true.
    bool decode(const uint8_t* access_unit, int bytes, std::vector<uint8_t>* i420) {
        if (!opened_)
            return false;
        av_new_packet(packet_, bytes);
        std::copy(access_unit, access_unit + bytes, packet_->data);
        const int sent = avcodec_send_packet(context_, packet_);
        av_packet_unref(packet_);
        if (sent < 0 || avcodec_receive_frame(context_, frame_) != 0)
            return false;
        copy_planes(i420);
        return true;
    }

    int width() const { return frame_->width; }
    int height() const { return frame_->height; }

private:
    void copy_planes(std::vector<uint8_t>* i420) const {
        const int width = frame_->width;
        const int height = frame_->height;
        i420->clear();
        for (int plane = 0; plane < 3; ++plane) {
            const int plane_width = plane == 0 ? width : width / 2;
            const int plane_height = plane == 0 ? height : height / 2;
            for (int row = 0; row < plane_height; ++row) {
                const uint8_t* line = frame_->data[plane] + size_t(row) * frame_->linesize[plane];
                i420->insert(i420->end(), line, line + plane_width);
            }
        }
    }

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool opened_ = false;
};

}  // namespace video_test
