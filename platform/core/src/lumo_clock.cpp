/*
 * Reports milliseconds of the monotonic clock plus an offset. The offset first comes from the
 * LUMO_CLOCK_OFFSET_MS environment variable and lumo_clock_set_offset_ms can replace it at any
 * time.
 */
#include "lumo_clock.h"

#include <atomic>
#include <cstdlib>

#include "lumo_platform_util.h"

namespace {

uint64_t offset_from_environment() {
    const char* text = std::getenv("LUMO_CLOCK_OFFSET_MS");
    // Text that is not a decimal number parses as 0, so a bad setting adds no offset; "1500" adds
    // 1500 ms.
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
}

std::atomic<uint64_t>& clock_offset() {
    // A function-local static, so the environment is read once, on the first call from any of the
    // three entry points.
    static std::atomic<uint64_t> offset{offset_from_environment()};
    return offset;
}

}  // namespace

uint64_t lumo_time_ms64() {
    return lumo_platform::monotonic_ms() + clock_offset().load(std::memory_order_relaxed);
}

uint32_t lumo_time_ms() {
    // Keeps only the low 32 bits, so this value wraps to 0 about every 49.7 days of clock time.
    return static_cast<uint32_t>(lumo_time_ms64());
}

void lumo_clock_set_offset_ms(uint64_t offset_ms) {
    clock_offset().store(offset_ms, std::memory_order_relaxed);
}
