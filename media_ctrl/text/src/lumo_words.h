// The text renderer: lays out one line of UTF-8 text with FreeType into a coverage bitmap.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <memory>

#include "lumo_line_layout.h"

class lumo_words {
public:
    // Creates a renderer for a font (file path or face name, at most 255 bytes kept). Prints the
    // reason to standard output and returns null on failure.
    static std::unique_ptr<lumo_words> create(const char* font);
    ~lumo_words();
    lumo_words(const lumo_words&) = delete;
    lumo_words& operator=(const lumo_words&) = delete;

    // Renders text (len bytes of UTF-8) at font_size_px into out; out stays empty for a line of
    // no width. Prints the reason and returns -1 on failure (font missing or not a font, more than
    // 200 characters or 128 word groups). One caller at a time per renderer.
    int render(const char* text, size_t len, int font_size_px, lumo_line_bitmap& out);

    const char* font() const { return font_; }

private:
    lumo_words(FT_Library library, const char* font);

    FT_Library library_;
    char font_[256];
};
