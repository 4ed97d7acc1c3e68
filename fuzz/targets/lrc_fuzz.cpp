// Lyric files as they come: any bytes parsed as LRC text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lumo_lrc_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumo_parse_lrc(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
