// Standard Base64 (RFC 4648 alphabet with '+' and '/', '=' padding) for photos sent to the page.
#pragma once

#include <cstddef>

// Bytes of the Base64 text of n input bytes: (n+2)/3*4.
constexpr size_t base64_encoded_size(size_t n) {
    return (n + 2) / 3 * 4;
}

// Writes the Base64 text of in[0..n) to out (base64_encoded_size(n) bytes, no terminating zero).
void base64_encode(const unsigned char* in, size_t n, char* out);
