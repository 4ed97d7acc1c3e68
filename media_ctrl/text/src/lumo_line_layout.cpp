/*
 * Turns UTF-8 text into code points, splits them into the steps of the lyric sweep and measures
 * each step from glyph pen positions. The calls run in that order, because the widths index pen_x
 * by each group's first glyph.
 */
#include "lumo_line_layout.h"

#include <bit>

namespace {

constexpr char32_t space = U' ';

// Length of the sequence that starts with lead byte b; 0 for a byte that cannot start one.
size_t sequence_length(uint8_t lead) {
    // countl_one counts the leading one bits: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives
    // 3. A continuation byte 10xxxxxx, and 0xFE or 0xFF with 7 or 8 ones, are rejected.
    const int ones = std::countl_one(lead);
    if (ones == 0)
        return 1;
    if (ones == 1 || ones > 6)
        return 0;
    return static_cast<size_t>(ones);
}

// Decodes a multi-byte sequence of length n at text; U+0020 when a byte is not a continuation.
char32_t decode_sequence(const uint8_t* text, size_t n) {
    // 0x7F >> n masks the payload bits of the lead byte: for n = 3 it keeps 0x0F, the four low
    // bits of 1110xxxx.
    char32_t code = text[0] & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((text[k] & 0xC0u) != 0x80u)
            return space;
        code = (code << 6) | (text[k] & 0x3Fu);
    }
    return code;
}

}  // namespace

std::u32string lumo_decode_utf8(const char* text, size_t len) {
    std::u32string chars;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (text != nullptr && i < len && bytes[i] != 0) {
        const size_t n = sequence_length(bytes[i]);
        if (n == 0) {
            chars.push_back(space);
            i += 1;
        } else if (n == 1) {
            chars.push_back(bytes[i]);
            i += 1;
        } else if (i + n > len) {
            chars.push_back(space);
            break;
        } else {
            chars.push_back(decode_sequence(bytes + i, n));
            i += n;
        }
    }
    return chars;
}

bool lumo_split_word_groups(const std::u32string& chars, std::vector<lumo_word_group>& groups) {
    groups.clear();
    if (chars.size() > lumo_max_glyphs)
        return false;
    bool ascii_group_open = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        const bool ascii = chars[i] <= 127;
        if (!ascii || !ascii_group_open) {
            if (groups.size() == lumo_max_word_groups)
                return false;
            // first_glyph is a uint8_t; the 200-character limit checked above keeps every index
            // below 256.
            groups.push_back({static_cast<uint8_t>(i), 0, 0});
        }
        groups.back().glyph_count++;
        // A space joins the open ASCII group and then closes it, so "ab cd" gives groups "ab " and
        // "cd". A non-ASCII character always opens its own group and leaves none open.
        ascii_group_open = ascii && chars[i] != space;
    }
    return true;
}

void lumo_set_group_widths(std::vector<lumo_word_group>& groups, const std::vector<int>& pen_x,
                           int line_width_px) {
    for (size_t g = 0; g < groups.size(); ++g) {
        const int start = pen_x[groups[g].first_glyph];
        // Example: groups "ab " and "c" starting at glyphs 0 and 3, with pen_x[0] = 0, pen_x[3] =
        // 30 and a line width of 40, get widths 30 and 10.
        const int end = g + 1 < groups.size() ? pen_x[groups[g + 1].first_glyph] : line_width_px;
        groups[g].width_px = end - start;
    }
}
