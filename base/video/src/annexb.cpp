/*
 * Splits an Annex-B stream into NAL-unit spans without copying: the helper finds each 00 00 01
 * prefix, and split_annexb cuts out the bytes between consecutive prefixes. The spans point into
 * the caller's buffer.
 */
#include "annexb.h"

namespace lumo_video {
namespace {

// Position just after the next 00 00 01 at or after `from`, or stream.size() if none.
size_t after_next_start_code(std::span<const uint8_t> stream, size_t from, size_t* code_begin) {
    for (size_t i = from; i + 2 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            *code_begin = i;
            return i + 3;
        }
    }
    *code_begin = stream.size();
    return stream.size();
}

}  // namespace

std::vector<std::span<const uint8_t>> split_annexb(std::span<const uint8_t> stream) {
    std::vector<std::span<const uint8_t>> units;
    size_t code_begin = 0;
    size_t begin = after_next_start_code(stream, 0, &code_begin);
    while (begin < stream.size()) {
        size_t next_code = 0;
        const size_t next_begin = after_next_start_code(stream, begin, &next_code);
        size_t end = next_code;
        // This removes the extra leading 00 of a 4-byte start code. In 65 88 00 00 00 01, the
        // search finds 00 00 01 at the second zero, so the unit would otherwise end 65 88 00;
        // trimming leaves 65 88.
        while (end > begin && stream[end - 1] == 0)
            --end;
        if (end > begin)
            units.push_back(stream.subspan(begin, end - begin));
        begin = next_begin;
    }
    return units;
}

}  // namespace lumo_video
