/*
 * Classifies a lyric file's text in two stages. lumo_kind_from_bytes looks at a byte order mark
 * and at where zero bytes fall. lumo_kind_from_charset interprets the charset name a detector
 * reports. lumo_text_kind_name gives the label printed for a kind. All name comparisons use the
 * ASCII case-insensitive helpers below.
 */
#include "lumo_charset.h"

#include <algorithm>
#include <cctype>

namespace {

// std::equal walks prefix's length only, so the size check must come first to keep it inside text;
// each byte is cast to unsigned char because tolower on a negative char is undefined.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool equals_nocase(std::string_view text, std::string_view other) {
    // Equal sizes plus a matching prefix mean the whole string matches.
    return text.size() == other.size() && starts_with_nocase(text, other);
}

// Share of the zero bytes that must sit at one parity for the text to count as UTF-16.
constexpr size_t utf16_parity_percent = 90;
// Share of zero bytes in the sample below which they do not come from ASCII in UTF-16.
constexpr size_t utf16_min_zero_percent = 10;

}  // namespace

const char* lumo_text_kind_name(lumo_text_kind kind) {
    switch (kind) {
        case lumo_text_kind::ascii:
            return "ASCII";
        case lumo_text_kind::windows_1252:
            return "windows-1252";
        case lumo_text_kind::gbk:
            return "GBK";
        case lumo_text_kind::escaped_unicode:
            return "ASCII Escaped Unicode";
        case lumo_text_kind::utf8:
            return "UTF-8";
        case lumo_text_kind::utf16le:
        // Both byte orders share one printed label.
        case lumo_text_kind::utf16be:
            return "UTF-16";
        case lumo_text_kind::error:
            // error falls out of the switch to the final return, as does any value outside the
            // listed kinds.
            break;
    }
    return "ERR_Format";
}

lumo_text_kind lumo_kind_from_charset(std::string_view charset, std::string_view text) {
    if (starts_with_nocase(charset, "UTF-8"))
        return lumo_text_kind::utf8;
    if (starts_with_nocase(charset, "gb") || starts_with_nocase(charset, "hz-gb")) {
        return lumo_text_kind::gbk;
    }
    if (equals_nocase(charset, "windows-1252") || equals_nocase(charset, "ISO-8859-1")) {
        return lumo_text_kind::windows_1252;
    }
    if (starts_with_nocase(charset, "UTF-16")) {
        // Only an explicit UTF-16BE name or a leading FE FF byte pair gives big-endian; UTF-16LE,
        // plain UTF-16 with an FF FE mark or with no mark all fall to little-endian.
        const bool big_endian = equals_nocase(charset, "UTF-16BE") ||
                                (text.size() >= 2 && text[0] == '\xFE' && text[1] == '\xFF');
        return big_endian ? lumo_text_kind::utf16be : lumo_text_kind::utf16le;
    }
    if (charset.empty() || equals_nocase(charset, "ASCII")) {
        // Any backslash-u anywhere in the whole text, not just the detector's sample, selects
        // escaped Unicode.
        return text.find("\\u") != std::string_view::npos ? lumo_text_kind::escaped_unicode
                                                          : lumo_text_kind::ascii;
    }
    return lumo_text_kind::error;
}

lumo_text_kind lumo_kind_from_bytes(const uint8_t* bytes, size_t len) {
    if (len >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return lumo_text_kind::utf16le;
    if (len >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return lumo_text_kind::utf16be;
    // Zero bytes are counted by offset parity: ASCII characters in UTF-16LE put their zero high
    // byte at odd offsets, and in UTF-16BE at even ones.
    size_t zeros_even = 0;
    size_t zeros_odd = 0;
    for (size_t i = 0; i < len; ++i) {
        if (bytes[i] == 0)
            ++(i % 2 == 0 ? zeros_even : zeros_odd);
    }
    const size_t zeros = zeros_even + zeros_odd;
    if (zeros == 0)
        return lumo_text_kind::ascii;
    // Percentages are compared by multiplying, which keeps integer arithmetic exact. Example: 1024
    // bytes with 400 zeros, 390 of them odd: 40000 >= 10240 passes the share test and 39000 >=
    // 36000 passes parity, so utf16le.
    if (zeros * 100 >= len * utf16_min_zero_percent) {
        if (zeros_odd * 100 >= zeros * utf16_parity_percent)
            return lumo_text_kind::utf16le;
        if (zeros_even * 100 >= zeros * utf16_parity_percent)
            return lumo_text_kind::utf16be;
    }
    // Zeros that are too sparse, or spread over both parities, are taken as binary data.
    return lumo_text_kind::error;
}
