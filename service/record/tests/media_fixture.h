// Real encoded media for recording tests: H.264 access units from libx264 and raw AAC frames
// from libavcodec's encoder, both through libavcodec.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdint>
#include <vector>

#include "annexb.h"

namespace record_fixture {

// video and video_key run in parallel, one flag per access unit. sps and pps come from the first
// access unit that carries them.
struct EncodedMedia {
    std::vector<std::vector<uint8_t>> video;  // Annex-B access units, one per picture
    std::vector<bool> video_key;
    std::vector<std::vector<uint8_t>> audio;  // raw AAC frames
    std::vector<uint8_t> sps, pps, asc;       // parameter sets with NAL header, AudioSpecificConfig
};

// Keeps the first SPS and PPS of an Annex-B access unit.
inline void take_parameter_sets(const std::vector<uint8_t>& au, EncodedMedia& media) {
    // Each set is taken only while its field is still empty, so the first one seen wins across
    // repeated calls.
    for (const auto& nal : lumo_video::split_annexb(au)) {
        if (lumo_video::nal_type(nal) == lumo_video::kNalTypeSps && media.sps.empty())
            media.sps.assign(nal.begin(), nal.end());
        if (lumo_video::nal_type(nal) == lumo_video::kNalTypePps && media.pps.empty())
            media.pps.assign(nal.begin(), nal.end());
    }
}

inline void encode_video(int pictures, int gop, EncodedMedia& media) {
    // 480x360 baseline at 20 pictures per second (time base 1/20, pts i), so each picture lasts 50
    // ms, matching feed_show's video spacing. With no B-frames, packets come out in picture order,
    // one per picture. zerolatency makes them come out without lookahead delay.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = 480;
    ctx->height = 360;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 20};
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->bit_rate = 600000;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "profile", "baseline", 0);
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // Collects every packet the encoder has ready, with its key flag. It looks for parameter sets
    // only until an SPS has been found.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            media.video.emplace_back(packet->data, packet->data + packet->size);
            media.video_key.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            if (media.sps.empty())
                take_parameter_sets(media.video.back(), media);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < pictures; ++i) {
        // Needed because the encoder may still hold a reference to the previous picture's buffers.
        av_frame_make_writable(frame);
        // The luma gradient shifts by 4 per picture, so consecutive pictures differ. The chroma
        // planes are half size in both directions (240x180 for YUV420P) and stay the same over
        // time.
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 480; ++x)
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + 4 * i);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < 180; ++y)
                for (int x = 0; x < 240; ++x)
                    frame->data[p][y * frame->linesize[p] + x] = uint8_t(128 + p * x / 8);
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    // A null frame flushes the encoder, and the last drain collects the packets it still held.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}

inline void encode_audio(int frames, EncodedMedia& media) {
    // Mono AAC at 44100 Hz in planar float. The AudioSpecificConfig is taken from extradata after
    // opening. Each frame holds frame_size samples, 1024 for AAC, which is about 23.2 ms and
    // matches feed_show's 23 ms spacing.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 44100;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = 64000;
    avcodec_open2(ctx, codec, nullptr);
    media.asc.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->sample_fmt;
    frame->nb_samples = ctx->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // The encoder returns its packets some frames after their input and is never flushed. Up to
    // four extra frames are sent until the requested number of packets is out.
    for (int i = 0; i < frames + 4 && static_cast<int>(media.audio.size()) < frames; ++i) {
        av_frame_make_writable(frame);
        float* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int n = 0; n < frame->nb_samples; ++n)
            samples[n] = 0.3f * std::sin(2 * M_PI * 440 * (i * frame->nb_samples + n) / 44100.0);
        frame->pts = static_cast<int64_t>(i) * frame->nb_samples;
        avcodec_send_frame(ctx, frame);
        while (avcodec_receive_packet(ctx, packet) == 0) {
            media.audio.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}

}  // namespace record_fixture
