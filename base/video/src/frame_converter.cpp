/*
 * Wraps one cached libswscale context that stretches any decoded frame into a single packed plane
 * of the caller's size and format. The context is kept between calls and freed by the destructor.
 */
#include "frame_converter.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace lumo_video {

frame_converter::~frame_converter() {
    sws_freeContext(scaler_);
}

bool frame_converter::convert(const AVFrame* frame, uint8_t* dst, int width, int height,
                              AVPixelFormat format) {
    // Rejects frames without a size or format before swscale sees them.
    if (frame->width <= 0 || frame->height <= 0 || frame->format < 0)
        return false;
    scaler_ = sws_getCachedContext(
        scaler_, frame->width, frame->height, AVPixelFormat(frame->format), width, height, format,
        SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr,
        nullptr);
    if (!scaler_)
        return false;
    // The row stride comes from the format's padded bits: 3 bytes for BGR24 and 4 for BGRA, so a
    // 640-wide BGRA row is 2560 bytes.
    const int bytes_per_pixel = av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(format)) / 8;
    uint8_t* dst_planes[4] = {dst, nullptr, nullptr, nullptr};
    const int dst_strides[4] = {width * bytes_per_pixel, 0, 0, 0};
    // Succeeds only when all `height` output rows were written.
    return sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, dst_planes,
                     dst_strides) == height;
}

}  // namespace lumo_video
