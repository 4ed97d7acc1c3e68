/*
 * Encodes whole 3-byte groups as four characters each, then pads the 1 or 2 leftover bytes with
 * '='.
 */
#include "photo_base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void base64_encode(const unsigned char* in, size_t n, char* out) {
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        *out++ = kAlphabet[v >> 18 & 63];
        *out++ = kAlphabet[v >> 12 & 63];
        *out++ = kAlphabet[v >> 6 & 63];
        *out++ = kAlphabet[v & 63];
    }
    const size_t rest = n - i;
    if (rest == 0)
        return;
    // Absent bytes count as zero bits. Example: "M" gives "TQ==" and "Ma" gives "TWE=".
    const unsigned v = in[i] << 16 | (rest == 2 ? in[i + 1] << 8 : 0);
    *out++ = kAlphabet[v >> 18 & 63];
    *out++ = kAlphabet[v >> 12 & 63];
    *out++ = rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    *out++ = '=';
}
