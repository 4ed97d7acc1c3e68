/*
 * Resolves a font argument to a font file and face index. An existing file is used directly.
 * Otherwise the argument's base name is looked up in a table of Windows face names and turned into
 * an ordered list of families. fontconfig sorts the installed fonts by how well they match those
 * families and the zh-cn language. The first sorted font that covers every requested character
 * wins, with the best overall match as the fallback.
 */
#include "lumo_font_resolver.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// windows_name is stored in lower case because lookups compare it against the ASCII-lowered
// argument.
struct windows_face {
    std::string_view windows_name;  // lower case
    std::string_view family;
};

// Faces a Windows desktop offers, mapped to families installed with the program's fonts.
constexpr std::array<windows_face, 36> windows_faces{{
    {"simkai", "Noto Serif CJK SC"},
    {"kaiti", "Noto Serif CJK SC"},
    {"楷体", "Noto Serif CJK SC"},
    {"楷体_gb2312", "Noto Serif CJK SC"},
    {"stkaiti", "Noto Serif CJK SC"},
    {"华文楷体", "Noto Serif CJK SC"},
    {"simsun", "Noto Serif CJK SC"},
    {"nsimsun", "Noto Serif CJK SC"},
    {"宋体", "Noto Serif CJK SC"},
    {"新宋体", "Noto Serif CJK SC"},
    {"stsong", "Noto Serif CJK SC"},
    {"华文宋体", "Noto Serif CJK SC"},
    {"simfang", "Noto Serif CJK SC"},
    {"fangsong", "Noto Serif CJK SC"},
    {"仿宋", "Noto Serif CJK SC"},
    {"仿宋_gb2312", "Noto Serif CJK SC"},
    {"simhei", "Noto Sans CJK SC"},
    {"黑体", "Noto Sans CJK SC"},
    {"msyh", "Noto Sans CJK SC"},
    {"msyhbd", "Noto Sans CJK SC"},
    {"microsoft yahei", "Noto Sans CJK SC"},
    {"微软雅黑", "Noto Sans CJK SC"},
    {"dengxian", "Noto Sans CJK SC"},
    {"等线", "Noto Sans CJK SC"},
    {"arial", "DejaVu Sans"},
    {"tahoma", "DejaVu Sans"},
    {"verdana", "DejaVu Sans"},
    {"segoe ui", "DejaVu Sans"},
    {"calibri", "DejaVu Sans"},
    {"microsoft sans serif", "DejaVu Sans"},
    {"times new roman", "DejaVu Serif"},
    {"georgia", "DejaVu Serif"},
    {"cambria", "DejaVu Serif"},
    {"courier new", "DejaVu Sans Mono"},
    {"consolas", "DejaVu Sans Mono"},
    {"lucida console", "DejaVu Sans Mono"},
}};

// Always appended as the last candidate family, after the mapped and literal names.
constexpr const char* chinese_default_family = "Noto Sans CJK SC";
// Added to every query so fonts with Simplified Chinese coverage rank higher.
constexpr const char* chinese_language = "zh-cn";

// Only A to Z change, so UTF-8 names such as the Chinese table entries pass through byte for byte
// and still compare equal.
std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return text;
}

// Families to ask for, best first.
std::vector<std::string> families_for(const std::string& face_name) {
    std::vector<std::string> families;
    const std::string key = ascii_lower(face_name);
    // Each table entry matching the key adds its family, in table order.
    for (const auto& face : windows_faces) {
        if (face.windows_name == key)
            families.emplace_back(face.family);
    }
    // The literal name follows the mapped families so an installed family of that exact name can
    // still match; for example "simkai" gives Noto Serif CJK SC, simkai, Noto Sans CJK SC.
    if (!face_name.empty())
        families.push_back(face_name);
    families.emplace_back(chinese_default_family);
    return families;
}

// These deleters make the patterns and font sets get destroyed on every return path.
struct pattern_deleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct font_set_deleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using pattern_ptr = std::unique_ptr<FcPattern, pattern_deleter>;
using font_set_ptr = std::unique_ptr<FcFontSet, font_set_deleter>;

// With no characters, all_of yields true, so the first sorted font is taken.
bool covers(FcPattern* font, const std::u32string& chars) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
        return false;
    return std::all_of(chars.begin(), chars.end(), [charset](char32_t c) {
        return c < 0x20 || FcCharSetHasChar(charset, c);  // control characters have no glyph
    });
}

bool font_file_of(FcPattern* font, lumo_font_file& out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
        return false;
    int index = 0;
    // FC_INDEX may be absent, leaving index 0. Assigning to out.path copies the string, which
    // matters because the font set that owns it is destroyed when lumo_resolve_font returns.
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    out.path = reinterpret_cast<const char*>(file);
    out.face_index = index;
    return true;
}

font_set_ptr sorted_fonts(const std::vector<std::string>& families) {
    // FcInit runs once, on the first call, through the function-local static; a failure is
    // remembered, and every later call returns null.
    static const bool initialised = FcInit();
    if (!initialised)
        return nullptr;
    pattern_ptr pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    for (const auto& family : families) {
        // Families are added in order, so earlier ones rank higher in the sort.
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(chinese_language));
    // Configuration and default substitutions must be applied before sorting for aliases and
    // default properties to take effect.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcTrue trims fonts that add no coverage beyond the ones ranked before them; a null set
    // becomes an empty pointer, which the caller checks.
    return font_set_ptr(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
}

}  // namespace

std::string lumo_font_face_name(const std::string& font) {
    // Both separators are accepted, so Windows paths such as C:\Windows\Fonts\simkai.ttf split as
    // well.
    const size_t slash = font.find_last_of("\\/");
    std::string name = slash == std::string::npos ? font : font.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // dot > 0 keeps a name that starts with a dot whole, and only known font extensions are
    // stripped, so "a.b" stays "a.b".
    if (dot != std::string::npos && dot > 0) {
        const std::string extension = ascii_lower(name.substr(dot));
        if (extension == ".ttf" || extension == ".ttc" || extension == ".otf" ||
            extension == ".otc" || extension == ".fon") {
            name.erase(dot);
        }
    }
    return name;
}

bool lumo_resolve_font(const std::string& font, const std::u32string& chars, lumo_font_file& out) {
    if (font.empty())
        return false;
    std::error_code error;
    // The error_code overload turns a filesystem error into "not a file" instead of an exception.
    if (std::filesystem::is_regular_file(font, error)) {
        out = {font, 0};
        return true;
    }
    // A leading slash marks an absolute path that does not exist; it is not treated as a face
    // name.
    if (font.front() == '/')
        return false;
    font_set_ptr fonts = sorted_fonts(families_for(lumo_font_face_name(font)));
    if (!fonts || fonts->nfont == 0)
        return false;
    // The sort order is kept, so the best-ranked font covering every character is returned.
    for (int i = 0; i < fonts->nfont; ++i) {
        if (covers(fonts->fonts[i], chars))
            return font_file_of(fonts->fonts[i], out);
    }
    return font_file_of(fonts->fonts[0], out);
}
