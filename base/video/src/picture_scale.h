// Picture scaling and conversion with explicit row strides (for crops inside bigger pictures).
#pragma once

#include <cstdint>

namespace lumo_video {

// Scales a B,G,R picture; bilinear/box filtering. Buffers must not overlap. Uses per-thread
// scratch buffers that only grow. 0 on success, -1 for a null buffer or a size below 1.
int scale_bgr24(const uint8_t* src, int src_stride, int src_width, int src_height, uint8_t* dst,
                int dst_stride, int dst_width, int dst_height);

// Scales a B,G,R picture into a contiguous I420 picture of dst_width x dst_height (both even).
// 0 on success, -1 for a null buffer, a size below 1 or an odd destination size.
int scale_bgr24_to_i420(const uint8_t* src, int src_stride, int src_width, int src_height,
                        uint8_t* dst, int dst_width, int dst_height);

// Largest width or height any call accepts; bigger sizes are refused as bad input.
constexpr int kMaxPictureSide = 16384;

}  // namespace lumo_video
