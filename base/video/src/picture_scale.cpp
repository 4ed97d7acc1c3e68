// Scaling and colour conversion on libyuv (SIMD row functions). libyuv's "RGB24" is B,G,R in
// memory, the byte order of our pictures.
#include "picture_scale.h"

#include <libyuv.h>

#include <cstring>
#include <vector>

#include "lumoVideo.h"
#include "lumo_log.h"

namespace lumo_video {
namespace {

bool valid_size(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

// Per-thread scratch space, grown on demand so that steady per-frame calls allocate nothing.
uint8_t* scratch(std::vector<uint8_t>& buffer, size_t bytes) {
    if (buffer.size() < bytes)
        buffer.resize(bytes);
    return buffer.data();
}

}  // namespace

int scale_bgr24(const uint8_t* src, int src_stride, int src_width, int src_height, uint8_t* dst,
                int dst_stride, int dst_width, int dst_height) {
    if (!src || !dst || !valid_size(src_width, src_height) || !valid_size(dst_width, dst_height)) {
        return -1;
    }
    if (src_width == dst_width && src_height == dst_height) {
        for (int row = 0; row < src_height; ++row) {
            std::memcpy(dst + size_t(row) * dst_stride, src + size_t(row) * src_stride,
                        size_t(src_width) * 3);
        }
        return 0;
    }
    thread_local std::vector<uint8_t> src_argb_buffer;
    thread_local std::vector<uint8_t> dst_argb_buffer;
    uint8_t* src_argb = scratch(src_argb_buffer, size_t(src_width) * src_height * 4);
    uint8_t* dst_argb = scratch(dst_argb_buffer, size_t(dst_width) * dst_height * 4);
    libyuv::RGB24ToARGB(src, src_stride, src_argb, src_width * 4, src_width, src_height);
    libyuv::ARGBScale(src_argb, src_width * 4, src_width, src_height, dst_argb, dst_width * 4,
                      dst_width, dst_height, libyuv::kFilterBox);
    libyuv::ARGBToRGB24(dst_argb, dst_width * 4, dst, dst_stride, dst_width, dst_height);
    return 0;
}

int scale_bgr24_to_i420(const uint8_t* src, int src_stride, int src_width, int src_height,
                        uint8_t* dst, int dst_width, int dst_height) {
    if (!src || !dst || !valid_size(src_width, src_height) || !valid_size(dst_width, dst_height) ||
        dst_width % 2 != 0 || dst_height % 2 != 0) {
        return -1;
    }
    const int dst_chroma_width = dst_width / 2;
    uint8_t* dst_y = dst;
    uint8_t* dst_u = dst_y + size_t(dst_width) * dst_height;
    uint8_t* dst_v = dst_u + size_t(dst_chroma_width) * (dst_height / 2);
    if (src_width == dst_width && src_height == dst_height) {
        libyuv::RGB24ToI420(src, src_stride, dst_y, dst_width, dst_u, dst_chroma_width, dst_v,
                            dst_chroma_width, dst_width, dst_height);
        return 0;
    }
    // Convert at the source size first (odd sizes get rounded-up chroma planes), then scale the
    // planes: half the bytes of scaling the 24-bit picture.
    const int src_chroma_width = (src_width + 1) / 2;
    const int src_chroma_height = (src_height + 1) / 2;
    const size_t luma_bytes = size_t(src_width) * src_height;
    const size_t chroma_bytes = size_t(src_chroma_width) * src_chroma_height;
    thread_local std::vector<uint8_t> i420_buffer;
    uint8_t* src_y = scratch(i420_buffer, luma_bytes + 2 * chroma_bytes);
    uint8_t* src_u = src_y + luma_bytes;
    uint8_t* src_v = src_u + chroma_bytes;
    libyuv::RGB24ToI420(src, src_stride, src_y, src_width, src_u, src_chroma_width, src_v,
                        src_chroma_width, src_width, src_height);
    libyuv::I420Scale(src_y, src_width, src_u, src_chroma_width, src_v, src_chroma_width, src_width,
                      src_height, dst_y, dst_width, dst_u, dst_chroma_width, dst_v,
                      dst_chroma_width, dst_width, dst_height, libyuv::kFilterBox);
    return 0;
}

}  // namespace lumo_video

int PicScale_bgr242bgr24(const unsigned char* src, unsigned char* dst, int src_width,
                         int src_height, int dst_width, int dst_height) {
    const int result = lumo_video::scale_bgr24(src, src_width * 3, src_width, src_height, dst,
                                               dst_width * 3, dst_width, dst_height);
    if (result != 0) {
        debug_info("PicScale_bgr242bgr24 bad arguments %dx%d -> %dx%d", src_width, src_height,
                   dst_width, dst_height);
    }
    return result;
}

int PicScale3(const unsigned char* src, unsigned char* dst, int src_width, int src_height,
              int dst_width, int dst_height) {
    const int result = lumo_video::scale_bgr24_to_i420(src, src_width * 3, src_width, src_height,
                                                       dst, dst_width, dst_height);
    if (result != 0) {
        debug_info("PicScale3 bad arguments %dx%d -> %dx%d", src_width, src_height, dst_width,
                   dst_height);
    }
    return result;
}
