// Pure parts of laying out one text line: the UTF-8 walk, word groups and the line bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t lumo_max_glyphs = 200;
constexpr size_t lumo_max_word_groups = 128;

// A run of glyphs that the lyric sweep passes as one step: one character above 127, or ASCII
// characters up to and including a space.
struct lumo_word_group {
    uint8_t first_glyph;
    uint8_t glyph_count;
    int width_px;  // from the first glyph to the next group's first glyph (last: line end)
};

// Coverage of one rendered line: 0 empty, 255 fully covered; width_px * height_px bytes, rows
// top-down. An empty bitmap (width 0) is never drawn.
struct lumo_line_bitmap {
    std::vector<uint8_t> coverage;
    int width_px = 0;
    int height_px = 0;
    int glyph_count = 0;
    std::vector<lumo_word_group> groups;

    bool empty() const { return width_px <= 0 || height_px <= 0; }
    uint8_t at(int x, int y) const { return coverage[static_cast<size_t>(y) * width_px + x]; }
};

// Decodes UTF-8 the way the renderer walks it: the leading one bits of the first byte give the
// sequence length (2 to 6 bytes); an invalid or cut-off sequence becomes one space. A zero byte
// ends the text.
std::u32string lumo_decode_utf8(const char* text, size_t len);

// Splits characters into word groups (widths left 0). False when there are more than
// lumo_max_word_groups groups or more than lumo_max_glyphs characters.
bool lumo_split_word_groups(const std::u32string& chars, std::vector<lumo_word_group>& groups);

// Sets each group's width from the glyphs' pen positions and the line width.
void lumo_set_group_widths(std::vector<lumo_word_group>& groups, const std::vector<int>& pen_x,
                           int line_width_px);
