// UTF-16 helpers of the text conversion functions: pure functions over code units and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Encodes UTF-16 code units as UTF-8, stopping at the first zero unit. Surrogate pairs become one
// character; an unpaired surrogate becomes U+FFFD.
std::string lumo_utf16_to_utf8(std::u16string_view units);

// Reads UTF-16 code units from bytes in the given order; a last odd byte counts as a unit with a
// zero high (little-endian) or low (big-endian) byte.
std::u16string lumo_utf16_from_bytes(const uint8_t* bytes, size_t len, bool big_endian);

// ASCII text with "\uXXXX" escapes to UTF-16 that starts with a byte order mark: each escape
// (four following characters, hexadecimal 0-9 and A-F, anything else counting as 0) becomes that
// code unit, every other byte becomes one code unit.
std::u16string lumo_unescape_unicode(std::string_view text);
