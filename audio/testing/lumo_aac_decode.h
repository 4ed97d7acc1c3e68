// Test and benchmark helper: decodes raw AAC access units (with their AudioSpecificConfig) to
// 16-bit PCM of the first channel with libavcodec, to look at what the engine encoded.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lumo_test {

inline std::vector<int16_t> decode_aac(const std::vector<uint8_t>& config,
                                       const std::vector<std::vector<uint8_t>>& units) {
    std::vector<int16_t> pcm;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // av_mallocz zeroes the 64 spare bytes, which serve as the padding libavcodec expects after
    // extradata; extradata_size still counts only the config bytes.
    context->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + 64));
    std::copy(config.begin(), config.end(), context->extradata);
    context->extradata_size = static_cast<int>(config.size());
    // If the decoder does not open, the context is freed and an empty vector is returned.
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return pcm;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& unit : units) {
        // Each unit gets a fresh packet buffer; av_packet_unref below releases it before the next
        // unit.
        if (av_new_packet(packet, static_cast<int>(unit.size())) < 0)
            break;
        std::copy(unit.begin(), unit.end(), packet->data);
        if (avcodec_send_packet(context, packet) == 0) {
            // One packet can yield several frames, so frames are drained until receive_frame stops
            // returning 0.
            while (avcodec_receive_frame(context, frame) == 0) {
                // Only plane 0 is read, as float, so only the first channel is kept; each sample
                // is scaled by 32768 and clamped to the int16 range, so 1.0 becomes 32767.
                const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    pcm.push_back(static_cast<int16_t>(
                        std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f)));
                }
            }
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pcm;
}

}  // namespace lumo_test
