/*
 * Renders one line of UTF-8 text to a coverage bitmap with FreeType. render decodes the text,
 * splits it into word groups and opens a face resolved for the line's characters. lay_out then
 * places each glyph on a pen line with kerning, rasterise turns each glyph into a grey bitmap, and
 * compose sizes the line and copies the glyphs onto a shared baseline. Each renderer owns its
 * FT_Library for its whole life, while faces and glyphs are held by unique_ptrs with FreeType
 * deleters and freed at the end of each render. Group widths are set last, from the glyphs' pen
 * positions.
 */
#include "lumo_words.h"

#include FT_GLYPH_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lumo_font_resolver.h"

namespace {

constexpr int max_font_size_px = 255;

struct face_deleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct glyph_deleter {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using face_ptr = std::unique_ptr<FT_FaceRec_, face_deleter>;
using glyph_ptr = std::unique_ptr<FT_GlyphRec_, glyph_deleter>;

// One glyph of the line: its pen position and, after rasterising, its bitmap.
struct placed_glyph {
    glyph_ptr glyph;
    int pen_x;
};

// The font is resolved against the line's characters, so the file chosen can depend on the text;
// each render opens and closes its own face.
face_ptr open_face(FT_Library library, const char* font, const std::u32string& chars) {
    lumo_font_file file;
    if (!lumo_resolve_font(font, chars, file)) {
        std::printf("Error! Could not open file %s!\n", font);
        return nullptr;
    }
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Face(library, file.path.c_str(), file.face_index, &face);
    if (error == FT_Err_Unknown_File_Format) {
        std::printf("Error! Could not support this format!\n");
        return nullptr;
    }
    if (error != 0) {
        std::printf("Error! Could not open file %s!\n", file.path.c_str());
        return nullptr;
    }
    return face_ptr(face);
}

bool has_outline(FT_Glyph glyph) {
    return glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
           reinterpret_cast<FT_OutlineGlyph>(glyph)->outline.n_points > 0;
}

// Places every character on the pen line with kerning; false when a glyph cannot be loaded.
bool lay_out(FT_Face face, const std::u32string& chars, std::vector<placed_glyph>& glyphs) {
    const bool kerning = FT_HAS_KERNING(face);
    FT_UInt previous = 0;
    int pen_x = 0;
    for (const char32_t c : chars) {
        // A control character (the carriage return of a CRLF lyric file) takes the space's glyph
        // without its advance, so it draws nothing instead of the font's missing-glyph box.
        const FT_UInt index = FT_Get_Char_Index(face, c < 0x20 ? U' ' : c);
        if (kerning && previous != 0 && index != 0) {
            FT_Vector delta{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
            // Kerning is in 26.6 fixed point; shifting right by 6 keeps whole pixels, so -128
            // becomes -2.
            pen_x += static_cast<int>(delta.x >> 6);
        }
        FT_Glyph copy = nullptr;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Get_Glyph(face->glyph, &copy) != 0) {
            return false;
        }
        glyphs.push_back({glyph_ptr(copy), pen_x});
        // Only glyphs with outline points, and the space itself, advance the pen. A control
        // character shown with the space glyph keeps the pen in place.
        if (has_outline(copy) || c == U' ')
            pen_x += static_cast<int>(face->glyph->advance.x >> 6);
        previous = index;
    }
    return true;
}

bool rasterise(std::vector<placed_glyph>& glyphs) {
    for (auto& placed : glyphs) {
        // FT_Glyph_To_Bitmap replaces the glyph through the pointer and, with destroy set to 1,
        // frees the old one. Ownership is therefore released before the call and retaken
        // afterwards, including after an error.
        FT_Glyph glyph = placed.glyph.release();
        const FT_Error error = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
        placed.glyph.reset(glyph);
        if (error != 0 || glyph->format != FT_GLYPH_FORMAT_BITMAP)
            return false;
    }
    return true;
}

FT_BitmapGlyph bitmap_of(const placed_glyph& placed) {
    return reinterpret_cast<FT_BitmapGlyph>(placed.glyph.get());
}

// Copies the non-zero coverage of one glyph into the line at (x0, y0), clipped to the line.
void copy_glyph(const FT_BitmapGlyph glyph, int x0, int y0, lumo_line_bitmap& line) {
    const FT_Bitmap& bitmap = glyph->bitmap;
    // Only 8-bit grey bitmaps are copied; other pixel modes leave no ink.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return;
    for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
        const int y = y0 + row;
        if (y < 0 || y >= line.height_px)
            continue;
        const uint8_t* source = bitmap.buffer + row * bitmap.pitch;
        uint8_t* target = line.coverage.data() + static_cast<size_t>(y) * line.width_px;
        for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
            const int x = x0 + col;
            if (x >= 0 && x < line.width_px && source[col] != 0)
                target[x] = source[col];
        }
    }
}

void compose(const std::vector<placed_glyph>& glyphs, int font_size_px, lumo_line_bitmap& line) {
    const placed_glyph& last = glyphs.back();
    // The width ends at the last glyph's right edge: pen 120, left 2 and bitmap width 14 give 136.
    line.width_px =
        last.pen_x + bitmap_of(last)->left + static_cast<int>(bitmap_of(last)->bitmap.width);
    line.height_px = font_size_px;
    line.glyph_count = static_cast<int>(glyphs.size());
    if (line.width_px <= 0)
        return;
    int descent = 0;
    for (const auto& placed : glyphs) {
        descent = std::max(
            descent, static_cast<int>(bitmap_of(placed)->bitmap.rows) - bitmap_of(placed)->top);
    }
    // The line is font_size_px rows tall, with the baseline placed above the deepest descender.
    // Example: size 30 and a glyph of 12 rows with top 9 give descent 3 and baseline 27. Parts
    // above row 0 are clipped by copy_glyph.
    const int baseline = font_size_px - descent;
    line.coverage.assign(static_cast<size_t>(line.width_px) * line.height_px, 0);
    for (const auto& placed : glyphs) {
        const FT_BitmapGlyph bitmap = bitmap_of(placed);
        copy_glyph(bitmap, placed.pen_x + bitmap->left, baseline - bitmap->top, line);
    }
}

}  // namespace

std::unique_ptr<lumo_words> lumo_words::create(const char* font) {
    if (font == nullptr) {
        std::printf("font is NULL!\n");
        return nullptr;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::printf("Init freetype library fail!\n");
        return nullptr;
    }
    std::unique_ptr<lumo_words> words(new (std::nothrow) lumo_words(library, font));
    if (!words) {
        FT_Done_FreeType(library);
        std::printf("current is NULL!\n");
    }
    return words;
}

lumo_words::lumo_words(FT_Library library, const char* font) : library_(library) {
    // snprintf cuts a longer name to 255 bytes and always ends it with a zero.
    std::snprintf(font_, sizeof(font_), "%s", font);
}

lumo_words::~lumo_words() {
    FT_Done_FreeType(library_);
}

int lumo_words::render(const char* text, size_t len, int font_size_px, lumo_line_bitmap& out) {
    out = lumo_line_bitmap{};
    const std::u32string chars = lumo_decode_utf8(text, len);
    // Splitting runs before the size check and the empty test, so an empty text returns 0 only
    // when the size is valid.
    if (!lumo_split_word_groups(chars, out.groups)) {
        std::printf("Error! Text has more than %zu characters or %zu words!\n", lumo_max_glyphs,
                    lumo_max_word_groups);
        return -1;
    }
    if (font_size_px <= 0 || font_size_px > max_font_size_px) {
        std::printf("Error! Font size %d is not supported!\n", font_size_px);
        return -1;
    }
    if (chars.empty())
        return 0;
    face_ptr face = open_face(library_, font_, chars);
    if (!face)
        return -1;
    std::vector<placed_glyph> glyphs;
    if (FT_Set_Pixel_Sizes(face.get(), font_size_px, 0) != 0 ||
        !lay_out(face.get(), chars, glyphs) || !rasterise(glyphs)) {
        std::printf("Error! Could not render the text with %s!\n", font_);
        return -1;
    }
    compose(glyphs, font_size_px, out);
    if (out.width_px <= 0) {
        // The reset clears the groups, glyph count and size, so no partial line is left behind.
        out = lumo_line_bitmap{};
        return 0;
    }
    std::vector<int> pen_x;
    for (const auto& placed : glyphs)
        pen_x.push_back(placed.pen_x);
    // Needs the pen positions and the final width, so it runs only after compose.
    lumo_set_group_widths(out.groups, pen_x, out.width_px);
    return 0;
}
