/*
 * Draws a synthetic B,G,R test picture for a frame number and reads the number back from it.
 * draw_test_pattern paints layers in a fixed order, each over the one before: scrolling colour
 * bars fill every pixel, then a moving white box, then the frame number and a clock string in a 5
 * x 7 bitmap font on black boxes, and last a band of black and white bit cells along the bottom
 * edge, so nothing covers the code. read_test_pattern_number samples that band at the middle of
 * each cell, so it relies on the same code_band_height and cell layout as draw_code. All
 * rectangles go through fill_rect, which clips them to the picture.
 */
#include "test_pattern.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace lumo_video {
namespace {

// Each glyph occupies a 5 x 7 cell; draw_text adds one blank column between letters.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kBarCount = 8;
// The bars move 4 pixels per frame and the box moves 6, so consecutive frames always differ.
constexpr int kBarScrollPixels = 4;
constexpr int kBoxStepPixels = 6;

// Field order b, g, r matches the byte order of a pixel in the picture.
struct bgr_colour {
    uint8_t b, g, r;
};

// Colour bars: white, yellow, cyan, green, magenta, red, blue, black (at 75 %).
constexpr std::array<bgr_colour, kBarCount> kBars = {{{191, 191, 191},
                                                      {0, 191, 191},
                                                      {191, 191, 0},
                                                      {0, 191, 0},
                                                      {191, 0, 191},
                                                      {0, 0, 191},
                                                      {191, 0, 0},
                                                      {16, 16, 16}}};

// 5 x 7 glyphs, one byte per row, bit 4 is the left column.
struct glyph {
    char letter;
    std::array<uint8_t, kGlyphHeight> rows;
};
// Only these 13 characters can be drawn; find_glyph returns null for any other, and draw_text
// leaves that cell blank.
constexpr std::array<glyph, 13> kGlyphs = {{
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
    {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}},
    {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}},
    {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}},
    {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}},
    {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {':', {0x00, 0x0c, 0x0c, 0x00, 0x0c, 0x0c, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}},
    {'#', {0x0a, 0x0a, 0x1f, 0x0a, 0x1f, 0x0a, 0x0a}},
}};

const glyph* find_glyph(char letter) {
    for (const glyph& candidate : kGlyphs) {
        if (candidate.letter == letter)
            return &candidate;
    }
    return nullptr;
}

// Pictures are packed rows of width * 3 bytes. The rectangle is clipped on all sides: a negative x
// or y starts at 0, and the end is clamped to the picture, so a rectangle wholly outside draws
// nothing because the loops never run.
void fill_rect(uint8_t* bgr, int width, int height, int x, int y, int w, int h, bgr_colour c) {
    const int x_end = std::min(width, x + w);
    const int y_end = std::min(height, y + h);
    for (int row = std::max(0, y); row < y_end; ++row) {
        uint8_t* pixel = bgr + (size_t(row) * width + std::max(0, x)) * 3;
        for (int column = std::max(0, x); column < x_end; ++column, pixel += 3) {
            pixel[0] = c.b;
            pixel[1] = c.g;
            pixel[2] = c.r;
        }
    }
}

// Only row 0 is computed; every other row is a copy. The uint64_t product keeps frame_number * 4
// from wrapping in 32 bits. Example: width 640, bar_width 80, frame 10 gives shift 40, so x = 0
// shows bar 0 and x = 40 starts bar 1.
void draw_bars(uint8_t* bgr, int width, int height, uint32_t frame_number) {
    const int bar_width = std::max(1, width / kBarCount);
    const int shift = int((uint64_t(frame_number) * kBarScrollPixels) % uint64_t(width));
    for (int x = 0; x < width; ++x) {
        // The final modulo handles widths that are not a multiple of 8: at width 643, bar_width is
        // 80 and (x + shift) % width reaches 642, giving 642 / 80 = 8, which wraps to bar 0.
        const bgr_colour c = kBars[((x + shift) % width) / bar_width % kBarCount];
        bgr[x * 3] = c.b;
        bgr[x * 3 + 1] = c.g;
        bgr[x * 3 + 2] = c.r;
    }
    const size_t row_bytes = size_t(width) * 3;
    for (int y = 1; y < height; ++y)
        std::memcpy(bgr + y * row_bytes, bgr, row_bytes);
}

// Draws text in white on a black box; unknown letters are left blank.
void draw_text(uint8_t* bgr, int width, int height, int x, int y, int scale, const char* text) {
    // Letters advance 6 * scale pixels. The black box starts one scale unit left of and above the
    // text and is (7 + 2) * scale tall, leaving a one-unit margin on each side.
    const int advance = (kGlyphWidth + 1) * scale;
    const int length = int(std::strlen(text));
    fill_rect(bgr, width, height, x - scale, y - scale, length * advance + scale,
              (kGlyphHeight + 2) * scale, {0, 0, 0});
    for (int index = 0; index < length; ++index) {
        const glyph* shape = find_glyph(text[index]);
        if (!shape)
            continue;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                // 0x10 >> column tests bit 4 for column 0 and bit 0 for column 4; each set bit
                // becomes a scale x scale square.
                if (shape->rows[row] & (0x10 >> column)) {
                    fill_rect(bgr, width, height, x + index * advance + column * scale,
                              y + row * scale, scale, scale, {255, 255, 255});
                }
            }
        }
    }
}

// The code band is height / 12 rows but never fewer than 8; at height 480 it is 40 rows.
int code_band_height(int height) {
    return std::max(8, height / 12);
}

void draw_code(uint8_t* bgr, int width, int height, uint32_t frame_number) {
    const int band = code_band_height(height);
    // Bits run from most significant at the left. Any columns left over by the integer division
    // keep the bar colours.
    const int cell = width / kPatternCodeBits;
    for (int bit = 0; bit < kPatternCodeBits; ++bit) {
        const bool one = (frame_number >> (kPatternCodeBits - 1 - bit)) & 1;
        const uint8_t level = one ? 255 : 0;
        fill_rect(bgr, width, height, bit * cell, height - band, cell, band, {level, level, level});
    }
}

}  // namespace

void draw_test_pattern(uint8_t* bgr, int width, int height, uint32_t frame_number,
                       const char* clock_text) {
    draw_bars(bgr, width, height, frame_number);
    // The box is height / 6 pixels, at least 4. box_x wraps back to the left edge, and a box that
    // runs past the right edge is clipped by fill_rect.
    const int box = std::max(4, height / 6);
    const int box_x = int((uint64_t(frame_number) * kBoxStepPixels) % uint64_t(width));
    fill_rect(bgr, width, height, box_x, height / 2 - box / 2, box, box, {255, 255, 255});
    // One glyph pixel per 120 picture rows, at least 1; at height 480, scale is 4 and each glyph
    // is 20 x 28 pixels.
    const int scale = std::max(1, height / 120);
    char number_text[16];
    // Six digits modulo 1,000,000; "#" plus 6 digits plus the terminator fits the 16-byte buffer.
    std::snprintf(number_text, sizeof(number_text), "#%06u", frame_number % 1000000u);
    draw_text(bgr, width, height, 2 * scale, 2 * scale, scale, number_text);
    // The number's box spans rows scale to 10 * scale; the clock line at 12 * scale puts its box
    // at 11 * scale, one unit below.
    draw_text(bgr, width, height, 2 * scale, (kGlyphHeight + 5) * scale, scale, clock_text);
    draw_code(bgr, width, height, frame_number);
}

// Reads the green byte of the band's middle row at the centre of each cell. A value of 64 or less
// reads as 0, 192 or more reads as 1, and anything in between makes the whole result -1. A valid
// result is frame_number truncated to kPatternCodeBits bits.
int read_test_pattern_number(const uint8_t* bgr, int width, int height) {
    const int band = code_band_height(height);
    const int cell = width / kPatternCodeBits;
    const int y = height - band / 2;
    int number = 0;
    for (int bit = 0; bit < kPatternCodeBits; ++bit) {
        const uint8_t green = bgr[(size_t(y) * width + bit * cell + cell / 2) * 3 + 1];
        if (green > 64 && green < 192)
            return -1;
        number = (number << 1) | (green >= 192 ? 1 : 0);
    }
    return number;
}

}  // namespace lumo_video
