// The snapshot picture file: an 80 x 80 24-bit Windows bitmap of 19254 bytes.
#pragma once

#include <array>
#include <cstddef>

constexpr int kSnapshotSide = 80;
constexpr size_t kSnapshotPixelBytes = kSnapshotSide * kSnapshotSide * 3;  // 19200
constexpr size_t kBmpHeaderBytes = 54;
constexpr size_t kSnapshotFileBytes = kBmpHeaderBytes + kSnapshotPixelBytes;  // 19254

// The 54 header bytes (file header and info header) of a 24-bit uncompressed bitmap of
// width x height whose rows are width*3 bytes (no row padding: width*3 must be a multiple of 4).
std::array<unsigned char, kBmpHeaderBytes> bmp_header(int width, int height);

// Writes the bitmap pixel area of a top-down B,G,R picture of width x height into out
// (width*height*3 bytes): bottom row first, as bitmaps store them.
void bmp_rows_bottom_up(const unsigned char* top_down, int width, int height, unsigned char* out);
