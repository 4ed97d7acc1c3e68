/*
 * Wraps libavcodec's AAC encoder behind the coder interface. open drops any previous state and
 * configures a context from the stored settings: AAC-LC, planar float, and a global header so that
 * the AudioSpecificConfig comes out as extradata. It allocates one reusable frame and packet and
 * derives the frame sizes by which the AAC stream cuts its input; any failure closes everything
 * again. encode turns one interleaved 16-bit frame into planar float, sends it and takes at most
 * one packet back.
 */
#include "fdk_aac_enc.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "lumo_log.h"

namespace MFX::Audio {

namespace {

constexpr int kAacLowComplexity = 2;
constexpr int kMaxChannels = 6;
// An AAC frame carries at most 6144 bits per channel.
constexpr int kMaxFrameBytesPerChannel = 6144 / 8;

}  // namespace

FDKAACEnc::~FDKAACEnc() {
    close();
}

bool FDKAACEnc::open() {
    // Closing first frees the context of an earlier open before a new one is allocated.
    close();
    if (open_encoder()) {
        opened_ = true;
        return true;
    }
    // Frees whatever part was allocated before the failure.
    close();
    return false;
}

bool FDKAACEnc::open_encoder() {
    const AacSettings& s = settings_;
    if (s.channels < 1 || s.channels > kMaxChannels) {
        debug_info("Unsupported WAV channels %d\n", s.channels);
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    context_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        debug_info("Unable to open encoder, chans[%d]\n", s.channels);
        return false;
    }
    if (s.audio_object_type != kAacLowComplexity) {
        debug_info("AAC object type %d is not available, encoding AAC-LC", s.audio_object_type);
    }
    // The profile is LC whatever object type was asked for.
    context_->profile = FF_PROFILE_AAC_LOW;
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context_->sample_rate = s.sample_rate_hz;
    context_->bit_rate = s.bit_rate;
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_channel_layout_default(&context_->ch_layout, s.channels);
    // A time base of one sample lets pts count samples; the guard keeps a zero rate from forming
    // 1/0.
    context_->time_base = AVRational{1, s.sample_rate_hz > 0 ? s.sample_rate_hz : 1};
    // The fast coefficient coder costs about a third of the default search per frame; the
    // engine encodes one voice stream in real time for hours.
    av_opt_set(context_->priv_data, "aac_coder", "fast", 0);
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        debug_info("Unable to initialize the encoder\n");
        return false;
    }
    // The config must fit the size the rest of the engine allows for it.
    if (context_->extradata_size <= 0 || context_->extradata_size > kMaxAudioSpecificConfigBytes) {
        debug_info("Unable to get the encoder info\n");
        return false;
    }
    audio_specific_config_.assign(context_->extradata,
                                  context_->extradata + context_->extradata_size);
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = context_->frame_size;
    frame_->sample_rate = s.sample_rate_hz;
    if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 ||
        av_frame_get_buffer(frame_, 0) < 0) {
        debug_info("Unable to open encoder, chans[%d]\n", s.channels);
        return false;
    }
    // Example: frame_size 1024 in stereo gives 4096 input bytes; at 48000 Hz the duration is 4096
    // * 1000 / (2 * 48000 * 2) = 21.33 ms, and max_output_bytes_ is 2 * 768 = 1536.
    input_bytes_per_frame_ = s.channels * context_->frame_size * 2;
    max_output_bytes_ = s.channels * kMaxFrameBytesPerChannel;
    frame_duration_ms_ = input_bytes_per_frame_ * 1000.0 / (s.channels * s.sample_rate_hz * 2);
    // Each open restarts the sample count of the time stamps.
    next_pts_ = 0;
    return true;
}

void FDKAACEnc::close() {
    opened_ = false;
    // These free calls set the pointers back to null, so close may run again and open starts
    // clean.
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    audio_specific_config_.clear();
    input_bytes_per_frame_ = 0;
    max_output_bytes_ = 0;
    frame_duration_ms_ = 0.0;
}

bool FDKAACEnc::encode(const int16_t* samples, int count, uint8_t* output, int* output_bytes) {
    *output_bytes = 0;
    if (!opened_) {
        debug_info("aac open failed.\n");
        return false;
    }
    const int channels = settings_.channels;
    // Input beyond one frame is ignored; a short input is zero-padded below.
    const int frames = std::min(count / channels, frame_->nb_samples);
    if (av_frame_make_writable(frame_) < 0) {
        debug_info("encoding failed\n");
        return false;
    }
    for (int c = 0; c < channels; ++c) {
        auto* plane = reinterpret_cast<float*>(frame_->extended_data[c]);
        for (int i = 0; i < frames; ++i)
            plane[i] = samples[i * channels + c] / 32768.0f;
        for (int i = frames; i < frame_->nb_samples; ++i)
            plane[i] = 0.0f;
    }
    frame_->pts = next_pts_;
    // The time stamp advances by a whole frame even for a padded input.
    next_pts_ += frame_->nb_samples;
    if (avcodec_send_frame(context_, frame_) < 0) {
        debug_info("encoding failed\n");
        return false;
    }
    const int result = avcodec_receive_packet(context_, packet_);
    // EAGAIN means the encoder is still filling its look-ahead: this counts as success with 0
    // bytes.
    if (result == AVERROR(EAGAIN))
        return true;
    // The packet must fit the caller's buffer of kAacOutputBufferBytes.
    if (result < 0 || packet_->size > kAacOutputBufferBytes) {
        debug_info("encoding failed\n");
        return false;
    }
    std::copy(packet_->data, packet_->data + packet_->size, output);
    *output_bytes = packet_->size;
    // Releases the packet data so the same packet can be reused on the next call.
    av_packet_unref(packet_);
    return true;
}

}  // namespace MFX::Audio
