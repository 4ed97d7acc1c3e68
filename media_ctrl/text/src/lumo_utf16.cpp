/*
 * Converts between UTF-16 code units, raw bytes and UTF-8, keeping no state. lumo_utf16_from_bytes
 * and lumo_unescape_unicode produce code units. lumo_utf16_to_utf8 encodes code units one
 * character at a time through append_utf8, choosing the one- to four-byte UTF-8 form by the
 * character's size.
 */
#include "lumo_utf16.h"

namespace {

constexpr char32_t replacement_char = 0xFFFD;

bool is_high_surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // Two-byte form for up to 11 bits: U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 =
        // 0xA9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Upper-case hexadecimal digit value; any other character counts as 0.
char16_t hex_value(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<char16_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<char16_t>(c - 'A' + 10);
    return 0;
}

}  // namespace

std::string lumo_utf16_to_utf8(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        const char16_t u = units[i];
        if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            append_utf8(out, c);
            ++i;
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            append_utf8(out, replacement_char);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::u16string lumo_utf16_from_bytes(const uint8_t* bytes, size_t len, bool big_endian) {
    std::u16string units;
    units.reserve(len / 2 + 1);
    for (size_t i = 0; i < len; i += 2) {
        const uint8_t first = bytes[i];
        const uint8_t second = i + 1 < len ? bytes[i + 1] : 0;
        // Big-endian reads the first byte as the high one: bytes 0x62 0x11 give 0x6211, while
        // little-endian gives 0x1162.
        units.push_back(big_endian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
    }
    return units;
}

std::u16string lumo_unescape_unicode(std::string_view text) {
    // The byte order mark is always the first unit, even for empty text.
    std::u16string units(1, u'\xFEFF');
    size_t i = 0;
    while (i < text.size()) {
        // An escape needs all four digits present (i + 5 < size); a shorter tail is copied byte by
        // byte.
        if (text[i] == '\\' && i + 5 < text.size() && text[i + 1] == 'u') {
            char16_t unit = 0;
            for (size_t k = 2; k < 6; ++k)
                unit = static_cast<char16_t>(unit << 4 | hex_value(text[i + k]));
            units.push_back(unit);
            i += 6;
        } else {
            // Going through uint8_t maps bytes above 0x7F to units 0x80 to 0xFF instead of
            // sign-extending them.
            units.push_back(static_cast<uint8_t>(text[i]));
            i += 1;
        }
    }
    return units;
}
