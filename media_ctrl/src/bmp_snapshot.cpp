/*
 * Builds the 54-byte header and the bottom-up pixel area of an uncompressed 24-bit bitmap; a
 * complete file is bmp_header followed by the rows from bmp_rows_bottom_up.
 */
#include "bmp_snapshot.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint16_t kBitmapMagic = 0x4D42;  // "BM"
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint16_t kBitsPerPixel = 24;

// Stores the low byte first, as bitmap headers store every field; put_u32 does the same over four
// bytes.
void put_u16(unsigned char* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

void put_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = v >> (8 * i) & 0xFF;
}

}  // namespace

std::array<unsigned char, kBmpHeaderBytes> bmp_header(int width, int height) {
    std::array<unsigned char, kBmpHeaderBytes> h{};
    const uint32_t image_bytes = static_cast<uint32_t>(width) * height * 3;
    put_u16(&h[0], kBitmapMagic);
    // File size is header plus pixels: for 80 x 80, 54 + 19200 = 19254.
    put_u32(&h[2], kBmpHeaderBytes + image_bytes);
    put_u32(&h[10], kBmpHeaderBytes);
    put_u32(&h[14], kInfoHeaderBytes);
    put_u32(&h[18], width);
    // A positive height tells readers that the rows are stored bottom row first.
    put_u32(&h[22], height);
    put_u16(&h[26], 1);
    put_u16(&h[28], kBitsPerPixel);
    put_u32(&h[34], image_bytes);
    return h;  // compression, resolutions and colour counts stay 0
}

void bmp_rows_bottom_up(const unsigned char* top_down, int width, int height, unsigned char* out) {
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    for (int row = 0; row < height; ++row)
        std::memcpy(out + row * row_bytes, top_down + (height - 1 - row) * row_bytes, row_bytes);
}
