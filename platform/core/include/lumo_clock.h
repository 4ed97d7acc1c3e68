// The millisecond clock of the programs: the stand-in for timeGetTime and GetTickCount.
//
// Both read CLOCK_MONOTONIC (it never jumps with the wall clock). The 32-bit value wraps to 0
// after 2^32 ms (about 49.7 days), exactly as timeGetTime does, so intervals must be taken with
// unsigned subtraction (lumo_elapsed_ms), never by comparing two readings.
#pragma once

#include <cstdint>

// timeGetTime / GetTickCount: milliseconds of the monotonic clock, modulo 2^32. Any thread.
uint32_t lumo_time_ms();

// The same clock without wrap (64 bits); the low 32 bits equal lumo_time_ms().
uint64_t lumo_time_ms64();

// Milliseconds from `since` to `now`, correct across one wrap of the 32-bit clock.
inline uint32_t lumo_elapsed_ms(uint32_t since, uint32_t now) {
    return now - since;
}

// Shifts both clocks forward by offset_ms, so that the wrap of the 32-bit clock can be reached
// in a test (for example 2^32 - 5000 makes it wrap five seconds later). The environment variable
// LUMO_CLOCK_OFFSET_MS sets the same offset for a whole program at its first clock reading.
void lumo_clock_set_offset_ms(uint64_t offset_ms);
