/*
 * Implements video_file_reader on FFmpeg's send/receive decoding model. open builds the demuxer,
 * the decoder of the best video stream, and one packet and one frame that are reused for the
 * reader's whole life. next_frame asks the decoder for a picture and, whenever it needs more
 * input, feeds one packet of that stream; at end of input a null packet starts draining, so
 * buffered pictures still come out before EOF. rewind seeks to the start and flushes the decoder,
 * clearing input_ended_ so feeding resumes. release can run repeatedly because FFmpeg's free
 * functions take the pointer's address and set it to null.
 */
#include "video_file_reader.h"

extern "C" {
#include <libavutil/error.h>
}

#include "lumo_log.h"

namespace lumo_video {

video_file_reader::~video_file_reader() {
    release();
}

// Frees frame, packet, decoder and then format, and resets the stream index and end flag, so the
// reader can be opened again.
void video_file_reader::release() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    stream_index_ = -1;
    input_ended_ = false;
}

bool video_file_reader::open(const std::string& path) {
    release();
    path_ = path;
    const int result = open_local_media_file(&format_, path);
    if (result < 0) {
        debug_info("open video file %s err: %s", path.c_str(), ffmpeg_error_text(result).c_str());
        return false;
    }
    if (!open_decoder()) {
        release();
        return false;
    }
    // The packet and frame are allocated once here and reused by every next_frame call.
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) {
        release();
        return false;
    }
    return true;
}

bool video_file_reader::open_decoder() {
    const AVCodec* codec = nullptr;
    // Also sets codec to a decoder for the chosen stream; a stream without one is refused.
    stream_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_index_ < 0 || !codec) {
        debug_info("video file %s has no decodable video stream", path_.c_str());
        return false;
    }
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_)
        return false;
    const AVStream* stream = format_->streams[stream_index_];
    if (avcodec_parameters_to_context(decoder_, stream->codecpar) < 0)
        return false;
    decoder_->thread_count = 1;
    const int result = avcodec_open2(decoder_, codec, nullptr);
    if (result < 0) {
        debug_info("video file %s decoder err: %s", path_.c_str(),
                   ffmpeg_error_text(result).c_str());
        return false;
    }
    return true;
}

bool video_file_reader::feed_decoder() {
    if (input_ended_)
        return false;
    while (true) {
        // Reads until a packet of the chosen stream arrives; packets of other streams are
        // unreferenced and skipped.
        const int read = av_read_frame(format_, packet_);
        if (read < 0) {
            // End of file or a read error (a truncated file ends here): drain the decoder.
            input_ended_ = true;
            // A null packet puts the decoder into draining mode: later receives return its
            // buffered pictures and then AVERROR_EOF.
            avcodec_send_packet(decoder_, nullptr);
            return true;
        }
        const bool ours = packet_->stream_index == stream_index_;
        // A damaged packet is skipped; the decoder recovers at the next good one.
        if (ours)
            avcodec_send_packet(decoder_, packet_);
        av_packet_unref(packet_);
        if (ours)
            return true;
    }
}

int video_file_reader::next_frame(AVFrame** frame, int packet_budget) {
    if (!decoder_)
        return kError;
    // With the default budget of 64, the loop makes 65 receive attempts and feeds at most 65
    // packets before returning kNotReady; the next call starts with a receive, so the packets
    // already fed are kept.
    for (int packets = 0; packets <= packet_budget; ++packets) {
        const int result = avcodec_receive_frame(decoder_, frame_);
        if (result == 0) {
            *frame = frame_;
            return kFrame;
        }
        if (result == AVERROR_EOF)
            return kEnd;
        // Any other decode error is logged and reported as kEnd.
        if (result != AVERROR(EAGAIN)) {
            debug_info("video file %s decode err: %s", path_.c_str(),
                       ffmpeg_error_text(result).c_str());
            return kEnd;
        }
        // feed_decoder fails only after draining has started, which leaves nothing more to send.
        if (!feed_decoder())
            return kEnd;
    }
    return kNotReady;
}

bool video_file_reader::rewind() {
    if (!decoder_)
        return false;
    // First seeks the chosen stream to timestamp 0, moving back to a keyframe; if that fails, it
    // seeks the file with the default stream and an unbounded range.
    if (av_seek_frame(format_, stream_index_, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format_, -1, INT64_MIN, 0, INT64_MAX, 0) < 0) {
        debug_info("video file %s cannot rewind", path_.c_str());
        return false;
    }
    // Drops the decoder's buffered pictures and ends draining mode so new packets are accepted
    // again.
    avcodec_flush_buffers(decoder_);
    input_ended_ = false;
    return true;
}

// Rescales pkt_duration from the stream time base to milliseconds, rounding to nearest: with a
// 1/90000 base, 3000 ticks give 33 ms.
int video_file_reader::frame_duration_ms(const AVFrame* frame) const {
    if (!format_ || frame->pkt_duration <= 0)
        return 0;
    const AVRational time_base = format_->streams[stream_index_]->time_base;
    return int(av_rescale_q(frame->pkt_duration, time_base, AVRational{1, 1000}));
}

}  // namespace lumo_video
