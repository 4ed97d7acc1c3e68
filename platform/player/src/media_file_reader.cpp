/*
 * Demuxes and decodes one media file with FFmpeg. open picks the best video and audio streams,
 * opens single-threaded decoders and a resampler, and measures the length. next then reads
 * packets, feeds each to its stream's decoder and converts the first frame that comes out into the
 * picture or sound buffer. seek_ms repositions the file and empties the decoders. Times are in
 * milliseconds, counted from the file's start time held in start_ms_.
 */
#include "media_file_reader.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "local_media_file.h"
#include "lumo_log.h"
#include "lumo_pre_display.h"

namespace lumo_player {

namespace {

// Time base for av_rescale_q conversions into milliseconds.
constexpr AVRational kMilliseconds{1, 1000};
// The file's end is read from this far before the length its headers give.
constexpr int64_t kScanBackMs = 3000;

}  // namespace

// picture_ holds 480 × 360 × 3 = 518400 bytes. sound_ holds 16384 frames × 2 channels = 32768
// samples.
media_file_reader::media_file_reader()
    : picture_(lumo_pre_display::kPictureBytes), sound_(kMaxSoundFrames * kChannels) {}

media_file_reader::~media_file_reader() {
    release();
}

// The FFmpeg free calls that take a pointer's address also null it; sws_freeContext does not, so
// scaler_ is nulled here. release can therefore run on an already released reader, and a later
// open starts from clean state.
void media_file_reader::release() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    avformat_close_input(&format_);
    video_index_ = audio_index_ = -1;
    input_ended_ = false;
    length_ms_ = 0;
    start_ms_ = 0;
}

bool media_file_reader::open(const std::string& path) {
    // Opening again first drops the file that was open.
    release();
    path_ = path;
    const int result = lumo_video::open_local_media_file(&format_, path);
    if (result < 0) {
        debug_info("player: open %s err: %s", path.c_str(),
                   lumo_video::ffmpeg_error_text(result).c_str());
        release();
        return false;
    }
    const bool has_video = open_decoder(AVMEDIA_TYPE_VIDEO, video_index_, video_);
    // Sound counts only when both its decoder and its resampler open.
    const bool has_audio =
        open_decoder(AVMEDIA_TYPE_AUDIO, audio_index_, audio_) && open_resampler();
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    // A file with only video or only audio still plays.
    if ((!has_video && !has_audio) || !packet_ || !frame_) {
        debug_info("player: %s has nothing to play", path.c_str());
        release();
        return false;
    }
    // An audio decoder whose resampler failed is dropped, so next never receives sound it cannot
    // convert.
    if (!has_audio) {
        avcodec_free_context(&audio_);
        audio_index_ = -1;
    }
    // Every stream on one time line, which starts at 0 with the file's first packet.
    start_ms_ = format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time / 1000;
    // The headers' length may be short of the last packet, and one guessed from the bit rate is
    // no length at all: the last packets tell, read from a little before the headers' end.
    const bool header_length =
        format_->duration > 0 && format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    // start_time and duration are in microseconds, so dividing by 1000 gives milliseconds: a
    // duration of 95,000,000 gives 95000 ms.
    const int64_t header_ms = header_length ? format_->duration / (AV_TIME_BASE / 1000) : 0;
    // The scan starts 3000 ms before the header length. With no usable header length, header_ms is
    // 0, the start is -3000 and the whole file is scanned. Example: header 95000, scan from 92000,
    // last packet ends at 95480, so the length is 95480.
    length_ms_ = std::max(header_ms, scan_length_ms(header_ms - kScanBackMs));
    return true;
}

// On failure the decoder is freed, which nulls it, and index is set to -1, so feed and receive
// skip that stream.
bool media_file_reader::open_decoder(AVMediaType type, int& index, AVCodecContext*& decoder) {
    const AVCodec* codec = nullptr;
    index = av_find_best_stream(format_, type, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) {
        index = -1;
        return false;
    }
    decoder = avcodec_alloc_context3(codec);
    // ENOMEM stands for a failed allocation, so one error path serves both failures.
    int result = decoder == nullptr
                     ? AVERROR(ENOMEM)
                     : avcodec_parameters_to_context(decoder, format_->streams[index]->codecpar);
    if (result >= 0) {
        // One decoding thread per decoder.
        decoder->thread_count = 1;
        result = avcodec_open2(decoder, codec, nullptr);
    }
    if (result < 0) {
        debug_info("player: %s decoder err: %s", path_.c_str(),
                   lumo_video::ffmpeg_error_text(result).c_str());
        avcodec_free_context(&decoder);
        index = -1;
        return false;
    }
    return true;
}

// The output is fixed at stereo, signed 16-bit, 44100 Hz. The input side is taken from the opened
// audio decoder.
bool media_file_reader::open_resampler() {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int result = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kSampleRateHz,
                                           &audio_->ch_layout, audio_->sample_fmt,
                                           audio_->sample_rate, 0, nullptr);
    if (result < 0 || swr_init(resampler_) < 0) {
        debug_info("player: %s sound cannot be converted", path_.c_str());
        return false;
    }
    return true;
}

// start_ms_ must already be set by open. Packets without a pts are ignored, and a file with none
// gives 0. Example: pts 90000 in a 1/1000 time base with duration 40 and start 0 gives 90040.
// seek_ms(0) then returns to the start and clears input_ended_.
int64_t media_file_reader::scan_length_ms(int64_t from_ms) {
    if (from_ms > 0)
        seek_ms(from_ms);
    AVPacket* packet = av_packet_alloc();
    int64_t last_ms = 0;
    while (packet != nullptr && av_read_frame(format_, packet) >= 0) {
        const AVStream* stream = format_->streams[packet->stream_index];
        if (packet->pts != AV_NOPTS_VALUE) {
            last_ms = std::max(last_ms, av_rescale_q(packet->pts + packet->duration,
                                                     stream->time_base, kMilliseconds) -
                                            start_ms_);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    seek_ms(0);
    return last_ms;
}

// best_effort_timestamp is used; a missing value gives 0, and times before the start are clamped
// to 0.
int64_t media_file_reader::frame_ms(const AVFrame* frame, int index) const {
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return 0;
    return std::max<int64_t>(
        0, av_rescale_q(pts, format_->streams[index]->time_base, kMilliseconds) - start_ms_);
}

// Decoders are drained before new packets are read, video before audio. A frame that fails to
// convert returns false, so the loop goes on. After the read fails, one null packet puts the
// decoders into drain mode. The next loops empty them, then return end.
media_file_reader::item media_file_reader::next() {
    if (format_ == nullptr)
        return item::error;
    item result = item::end;
    for (;;) {
        if (receive(video_, result) || receive(audio_, result))
            return result;
        if (input_ended_)
            return item::end;
        const int read = av_read_frame(format_, packet_);
        if (read < 0) {
            // The end (or an unreadable rest): the decoders give what they still hold.
            input_ended_ = true;
            feed(nullptr);
            continue;
        }
        feed(packet_);
        av_packet_unref(packet_);
    }
}

// A packet goes only to the decoder of its stream; packets of other streams are dropped. A null
// packet goes to both decoders as the drain signal.
void media_file_reader::feed(const AVPacket* packet) {
    for (auto [decoder, index] :
         {std::pair{video_, video_index_}, std::pair{audio_, audio_index_}}) {
        if (decoder != nullptr && (packet == nullptr || packet->stream_index == index))
            avcodec_send_packet(decoder, packet);
    }
}

// frame_ is shared by both decoders and is unreferenced after each conversion so it can be reused.
// result is set even when conversion fails.
bool media_file_reader::receive(AVCodecContext* decoder, item& result) {
    if (decoder == nullptr || avcodec_receive_frame(decoder, frame_) < 0)
        return false;
    bool converted = false;
    if (decoder == video_) {
        picture_ms_ = frame_ms(frame_, video_index_);
        converted = convert_picture();
        result = item::picture;
    } else {
        sound_ms_ = frame_ms(frame_, audio_index_);
        converted = convert_sound();
        result = item::sound;
    }
    av_frame_unref(frame_);
    return converted;
}

bool media_file_reader::convert_picture() {
    // The scaler is made again only when the file's picture size or format changes.
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                   static_cast<AVPixelFormat>(frame_->format),
                                   lumo_pre_display::kWidth, lumo_pre_display::kHeight,
                                   AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr)
        return false;
    // One packed BGR24 plane with rows of 480 × 3 = 1440 bytes.
    uint8_t* planes[4] = {picture_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {lumo_pre_display::kWidth * 3, 0, 0, 0};
    // True only when all 360 output rows were produced.
    return sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides) ==
           lumo_pre_display::kHeight;
}

// The resampler may buffer input and return 0 frames; that block is then skipped. A negative
// result counts as 0.
bool media_file_reader::convert_sound() {
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound_.data())};
    const int frames =
        swr_convert(resampler_, out, kMaxSoundFrames,
                    const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    sound_frames_ = std::max(frames, 0);
    return sound_frames_ > 0;
}

bool media_file_reader::seek_ms(int64_t position_ms) {
    if (format_ == nullptr)
        return false;
    // Milliseconds become AV_TIME_BASE units plus the file's start: 5000 ms with a start of
    // 1,400,000 µs gives 6,400,000. Stream -1 with the BACKWARD flag lands on a key frame at or
    // before the target.
    const int64_t target = av_rescale_q(position_ms, kMilliseconds, AV_TIME_BASE_Q) +
                           (format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time);
    const int result = av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        debug_info("player: seek in %s err: %s", path_.c_str(),
                   lumo_video::ffmpeg_error_text(result).c_str());
        return false;
    }
    // Flushing drops frames decoded from before the seek.
    for (AVCodecContext* decoder : {video_, audio_}) {
        if (decoder != nullptr)
            avcodec_flush_buffers(decoder);
    }
    if (resampler_ != nullptr)
        swr_init(resampler_);
    // Clears the end flag so next reads again from the new position.
    input_ended_ = false;
    return true;
}

}  // namespace lumo_player
