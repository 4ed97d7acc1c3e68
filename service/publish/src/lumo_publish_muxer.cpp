/*
 * Turns queued H.264 and AAC frames into a live stream through libavformat. open builds the output
 * context for the container the parsed URL names. It adds a video stream from the SPS and PPS of
 * the first key frame and an optional AAC stream from the AudioSpecificConfig. It then connects,
 * passing a whitelist of allowed protocols, an I/O time-out and the secret options, and writes the
 * header. write stamps each frame in milliseconds from the key frame's stamp. Every failure goes
 * through fail, which records the error and closes, so a failed call always leaves the muxer
 * closed.
 */
#include "lumo_publish_muxer.h"

#include <cstring>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "annexb.h"
#include "lumo_log.h"
#include "lumo_media_frame.h"

namespace {

constexpr AVRational kMillisecond{1, 1000};
// rw_timeout is given in microseconds: a blocking read or write on the connection fails after 5 s.
constexpr int kIoTimeoutUs = 5000000;
// In microseconds: once the packets held for interleaving span more than 3 s, libavformat writes
// them out even when a stream has nothing newer.
constexpr int64_t kMaxInterleaveUs = 3000000;
// Only these protocols may be opened, whatever a URL asks for.
constexpr const char* kProtocols = "rtmp,rtmps,tcp,tls,srt";
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// Indexed by the 4-bit sampling frequency index of an AudioSpecificConfig; lumo_aac_config_format
// refuses indexes of 13 and above.
constexpr int kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                               22050, 16000, 12000, 11025, 8000,  7350};

int interrupt_callback(void* opaque) {
    // opaque is the lumo_io_interrupt given to open; a nonzero return makes libavformat abandon
    // the blocked call.
    return static_cast<lumo_io_interrupt*>(opaque)->should_abort() ? 1 : 0;
}

bool set_extradata(AVCodecParameters* par, const uint8_t* data, size_t length) {
    // av_mallocz zeroes the padding after the copied bytes, which libavcodec readers may read past
    // the end of the extradata.
    par->extradata = static_cast<uint8_t*>(av_mallocz(length + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr)
        return false;
    std::memcpy(par->extradata, data, length);
    par->extradata_size = static_cast<int>(length);
    return true;
}

AVDictionary* protocol_options(const lumo_publish_connection& connection,
                               const lumo_publish_url& parsed) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    av_dict_set_int(&options, "rw_timeout", kIoTimeoutUs, 0);
    if (parsed.protocol == lumo_publish_protocol::srt) {
        // 1316 bytes are seven 188-byte MPEG-TS packets in each SRT payload.
        av_dict_set(&options, "pkt_size", "1316", 0);
        av_dict_set(&options, "linger", "1", 0);
    }
    // Set last, so a secret option overwrites any earlier value that has the same name.
    for (const auto& [name, value] : connection.secret_options)
        av_dict_set(&options, name.c_str(), value.c_str(), 0);
    return options;
}

// The picture size the SPS of a key frame names; false when the parser finds none.
bool picture_size(const uint8_t* key_frame, size_t key_len, int& width, int& height) {
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* codec = avcodec_alloc_context3(nullptr);
    bool found = false;
    if (parser != nullptr && codec != nullptr) {
        // Complete-frames mode lets the single parse call take the whole access unit, instead of
        // waiting for the next one to end it.
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        uint8_t* out = nullptr;
        int out_len = 0;
        av_parser_parse2(parser, codec, &out, &out_len, key_frame, static_cast<int>(key_len),
                         AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        width = parser->width;
        height = parser->height;
        found = width > 0 && height > 0;
    }
    avcodec_free_context(&codec);
    if (parser != nullptr)
        av_parser_close(parser);
    return found;
}

}  // namespace

bool lumo_aac_config_format(const uint8_t* asc, size_t asc_len, int& sample_rate_hz,
                            int& channels) {
    if (asc == nullptr || asc_len < 2)
        return false;
    // The 4-bit rate index spans the two bytes, and the channel configuration follows it: 0x12
    // 0x10 gives index 4, which is 44100 Hz, and 2 channels.
    const int rate_index = ((asc[0] & 0x07) << 1) | (asc[1] >> 7);
    const int channel_config = (asc[1] >> 3) & 0x0F;
    if (rate_index >= 13 || channel_config == 0 || channel_config > 2)
        return false;
    sample_rate_hz = kAacRates[rate_index];
    channels = channel_config;
    return true;
}

std::string lumo_annexb_parameter_sets(const uint8_t* access_unit, size_t length) {
    std::string sps;
    std::string pps;
    for (const auto& nal :
         lumo_video::split_annexb(std::span<const uint8_t>(access_unit, length))) {
        std::string* target = nullptr;
        // Only the first SPS and the first PPS count, and the result puts the SPS first whatever
        // their order in the access unit.
        if (lumo_video::nal_type(nal) == lumo_video::kNalTypeSps && sps.empty())
            target = &sps;
        if (lumo_video::nal_type(nal) == lumo_video::kNalTypePps && pps.empty())
            target = &pps;
        if (target != nullptr) {
            target->assign(reinterpret_cast<const char*>(kStartCode), sizeof kStartCode);
            target->append(reinterpret_cast<const char*>(nal.data()), nal.size());
        }
    }
    return sps.empty() || pps.empty() ? std::string() : sps + pps;
}

lumo_publish_muxer::~lumo_publish_muxer() {
    close(false);
}

int lumo_publish_muxer::fail(int code, const char* what) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    error_ = std::string(what) + ": " + text;
    error_code_ = code;
    close(false);
    // Callers always get a negative code, because a non-negative one becomes AVERROR(EINVAL).
    // error_ survives the close, since close does not touch it.
    return code < 0 ? code : AVERROR(EINVAL);
}

bool lumo_publish_muxer::add_video_stream(const uint8_t* key_frame, size_t key_len) {
    const std::string parameter_sets = lumo_annexb_parameter_sets(key_frame, key_len);
    int width = 0;
    int height = 0;
    if (parameter_sets.empty() || !picture_size(key_frame, key_len, width, height))
        return false;
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (stream == nullptr)
        return false;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    // Milliseconds are only requested: writing the header may choose another time base, so write
    // rescales to the stream's own.
    stream->time_base = kMillisecond;
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_H264;
    video_index_ = stream->index;
    return set_extradata(stream->codecpar, reinterpret_cast<const uint8_t*>(parameter_sets.data()),
                         parameter_sets.size());
}

bool lumo_publish_muxer::add_audio_stream(const uint8_t* asc, size_t asc_len) {
    int sample_rate_hz = 0;
    int channels = 0;
    if (!lumo_aac_config_format(asc, asc_len, sample_rate_hz, channels))
        return false;
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (stream == nullptr)
        return false;
    stream->time_base = kMillisecond;
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AAC;
    par->sample_rate = sample_rate_hz;
    av_channel_layout_default(&par->ch_layout, channels);
    audio_index_ = stream->index;
    return set_extradata(par, asc, asc_len);
}

int lumo_publish_muxer::open(const std::string& url, const lumo_publish_url& parsed,
                             const uint8_t* key_frame, size_t key_len, uint32_t key_stamp,
                             const uint8_t* asc, size_t asc_len, lumo_io_interrupt* interrupt) {
    // Closing first adds any earlier connection's bytes to closed_bytes_ and frees its packet
    // before a new one is made.
    close(false);
    error_.clear();
    error_code_ = 0;
    packet_ = av_packet_alloc();
    if (packet_ == nullptr)
        return fail(AVERROR(ENOMEM), "no packet");
    const lumo_publish_connection connection = lumo_split_publish_url(url);
    int rc = avformat_alloc_output_context2(&context_, nullptr, parsed.container,
                                            connection.url.c_str());
    if (rc < 0 || context_ == nullptr)
        return fail(rc, "no muxer");
    // Set before avio_open2 so that the connect itself can be aborted; the same callback is passed
    // to avio_open2.
    context_->interrupt_callback = AVIOInterruptCB{&interrupt_callback, interrupt};
    // Each packet is flushed to the connection at once instead of waiting in the I/O buffer.
    context_->flush_packets = 1;
    context_->max_interleave_delta = kMaxInterleaveUs;
    if (!add_video_stream(key_frame, key_len))
        return fail(AVERROR_INVALIDDATA, "key frame without parameter sets");
    if (asc_len > 0 && !add_audio_stream(asc, asc_len))
        return fail(AVERROR_INVALIDDATA, "unusable AAC configuration");
    AVDictionary* options = protocol_options(connection, parsed);
    // The URL here carries no secrets; they travel only in the options.
    rc = avio_open2(&context_->pb, connection.url.c_str(), AVIO_FLAG_WRITE,
                    &context_->interrupt_callback, &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail(rc, "connect");
    AVDictionary* muxer_options = nullptr;
    if (parsed.protocol == lumo_publish_protocol::rtmp)
        av_dict_set(&muxer_options, "flvflags", "no_duration_filesize", 0);
    rc = avformat_write_header(context_, &muxer_options);
    av_dict_free(&muxer_options);
    if (rc < 0)
        return fail(rc, "stream header");
    base_stamp_ = key_stamp;
    last_pts_ms_[0] = last_pts_ms_[1] = -1;
    // The header bytes already written count toward bytes_sent.
    session_bytes_ = avio_tell(context_->pb);
    return 0;
}

int lumo_publish_muxer::write(const lumo_queued_frame& frame, const uint8_t* data) {
    if (context_ == nullptr)
        return AVERROR(EINVAL);
    const bool is_video = lumo_is_video_kind(frame.kind);
    const int index = is_video ? video_index_ : audio_index_;
    // A signed 32-bit difference: with a base of 1000, a stamp of 900 gives -100 and is skipped,
    // while 1040 gives 40.
    const int64_t pts_ms = static_cast<int32_t>(frame.stamp - base_stamp_);
    int64_t& last_pts_ms = last_pts_ms_[is_video ? 0 : 1];
    // pts and dts are equal, so within one stream each pts must be greater than the last; an equal
    // stamp is skipped as well.
    if (index < 0 || pts_ms < 0 || pts_ms <= last_pts_ms)
        return 1;
    last_pts_ms = pts_ms;
    AVPacket* packet = packet_;
    // The packet only points at the caller's buffer; packet_ is reused for every frame.
    packet->data = const_cast<uint8_t*>(data);
    packet->size = static_cast<int>(frame.length);
    packet->stream_index = index;
    packet->pts = packet->dts =
        av_rescale_q(pts_ms, kMillisecond, context_->streams[index]->time_base);
    packet->flags = frame.key ? AV_PKT_FLAG_KEY : 0;
    // Video reaches the publisher later than the voice of the same moment (the encoder and the
    // page sender's pacing): the muxer holds packets back until they interleave by time.
    const int rc = av_interleaved_write_frame(context_, packet);
    if (rc < 0)
        return fail(rc, "send");
    session_bytes_ = avio_tell(context_->pb);
    return 0;
}

void lumo_publish_muxer::close(bool graceful) {
    if (context_ == nullptr) {
        // When no context is open, only a packet can remain, as after open failed before the
        // context was made.
        av_packet_free(&packet_);
        return;
    }
    if (graceful && context_->pb != nullptr)
        av_write_trailer(context_);
    if (context_->pb != nullptr)
        closed_bytes_ += avio_tell(context_->pb);
    session_bytes_ = 0;
    avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    av_packet_free(&packet_);
    video_index_ = audio_index_ = -1;
}
