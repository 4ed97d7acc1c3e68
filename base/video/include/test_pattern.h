// The picture of the test-pattern camera: moving enough to show dropped, repeated or mirrored
// pictures after encoding, with a machine-readable picture number.
#pragma once

#include <cstdint>

namespace lumo_video {

// Number of bits of the picture-number bar code along the bottom of the pattern.
constexpr int kPatternCodeBits = 16;

// Draws picture `frame_number` into a B,G,R picture (width and height at least 32): eight
// colour bars scrolling left by 4 pixels per picture, a white box moving right, the text
// "#<number>" and `clock_text` (digits, ':' and '.') top left, and the number modulo 65536 as a
// bar code of 16 black (0) and white (1) cells along the bottom, most significant bit on the left.
void draw_test_pattern(uint8_t* bgr, int width, int height, uint32_t frame_number,
                       const char* clock_text);

// Reads the bar code back, also from a decoded (lossy) picture: the number modulo 65536, or -1
// when a cell is neither clearly black nor clearly white.
int read_test_pattern_number(const uint8_t* bgr, int width, int height);

}  // namespace lumo_video
