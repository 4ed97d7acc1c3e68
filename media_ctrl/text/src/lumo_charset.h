// Which kind of text a lyric file holds, from its bytes and the detector's charset name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class lumo_text_kind {
    ascii,
    windows_1252,
    gbk,
    escaped_unicode,
    utf8,
    utf16le,
    utf16be,
    error,
};

// The name printed for a kind ("ASCII", "windows-1252", "GBK", "ASCII Escaped Unicode", "UTF-8",
// "UTF-16"; "ERR_Format" for an error).
const char* lumo_text_kind_name(lumo_text_kind kind);

// Kind from the detector's charset name, compared without regard to case: "UTF-8..."; "gb..." and
// "hz-gb..." are GBK; "windows-1252" and "ISO-8859-1" are windows-1252; "UTF-16..." follows its
// byte order mark (little-endian without one); no name or "ASCII" is escaped Unicode when the
// text holds a backslash followed by "u", else ASCII. Anything else is an error.
lumo_text_kind lumo_kind_from_charset(std::string_view charset, std::string_view text);

// Kind from the bytes alone, before asking the detector: a byte order mark or the zero bytes of
// UTF-16 text without one give UTF-16; other zero bytes (a binary file) are an error. ascii
// here means "ask the detector" (which finds nothing in an empty file: ASCII).
lumo_text_kind lumo_kind_from_bytes(const uint8_t* bytes, size_t len);
