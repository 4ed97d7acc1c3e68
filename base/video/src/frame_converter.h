// Converts decoded frames of any pixel format and size into packed pictures of a fixed size.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace lumo_video {

class frame_converter {
public:
    frame_converter() = default;
    ~frame_converter();
    frame_converter(const frame_converter&) = delete;
    frame_converter& operator=(const frame_converter&) = delete;

    // Writes `frame` stretched to width x height in `format` (AV_PIX_FMT_BGR24 or
    // AV_PIX_FMT_BGRA, packed rows) into dst. The scaler is rebuilt only when the frame's size or
    // format changes. False for a frame without picture data or a failing scaler.
    bool convert(const AVFrame* frame, uint8_t* dst, int width, int height, AVPixelFormat format);

private:
    SwsContext* scaler_ = nullptr;
};

}  // namespace lumo_video
