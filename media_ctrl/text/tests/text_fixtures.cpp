/*
 * Helpers for the text tests: solid BGR pictures and pixel reads at 480 x 360, a check for an
 * installed Chinese font, file writing, iconv conversion into code pages, and capture of standard
 * output. It also tells LeakSanitizer to ignore leaks reported in fontconfig.
 */
#include "text_fixtures.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>

#include "lumo_font_resolver.h"
#include "lumo_words.h"

namespace text_test {

std::vector<uint8_t> picture(uint8_t blue, uint8_t green, uint8_t red) {
    std::vector<uint8_t> bytes(picture_width * picture_height * 3);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        bytes[i] = blue;
        bytes[i + 1] = green;
        bytes[i + 2] = red;
    }
    return bytes;
}

bgr pixel_at(const std::vector<uint8_t>& picture, int x, int y) {
    // Each row holds picture_width pixels of three bytes, so x 1, y 2 gives (2 * 480 + 1) * 3 =
    // 2883.
    const size_t at = (static_cast<size_t>(y) * picture_width + x) * 3;
    return {picture[at], picture[at + 1], picture[at + 2]};
}

// Both steps must pass: the resolver must find a file for the sample text, and FreeType must open
// that face and map both 中 and 词 to a glyph. Any failure along the way gives false.
bool chinese_font_installed() {
    lumo_font_file file;
    if (!lumo_resolve_font("Noto Sans CJK SC", U"中文歌词", file))
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool has_glyphs = false;
    if (FT_New_Face(library, file.path.c_str(), file.face_index, &face) == 0) {
        has_glyphs = FT_Get_Char_Index(face, U'中') != 0 && FT_Get_Char_Index(face, U'词') != 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return has_glyphs;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string from_utf8(const std::string& utf8, const char* code_page) {
    iconv_t converter = iconv_open(code_page, "UTF-8");
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* to = out.data();
    size_t out_left = out.size();
    iconv(converter, &in, &in_left, &to, &out_left);
    iconv_close(converter);
    out.resize(out.size() - out_left);
    return out;
}

std::string stdout_of(const std::function<void()>& body) {
    // Flushing before the capture keeps earlier buffered output out of the result; flushing after
    // it keeps everything body printed in it.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace text_test

// fontconfig keeps a small allocation of its one-time initialisation without a pointer to it;
// that is the system library's, not a leak of this module.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
