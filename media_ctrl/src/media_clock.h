// The millisecond clock of capture times: monotonic, wrapping at 2^32.
#pragma once

#include <chrono>
#include <cstdint>

inline uint32_t media_clock_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
