// Pacing rule of the page sender: a steady picture rate after one second of prebuffer, sped up
// while a backlog grows and slowed again while it shrinks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace page_pacing {

constexpr size_t kTargetDepth = 20;               // packets buffered before sending starts
constexpr size_t kMaxQueued = kTargetDepth + 60;  // a fuller queue drops the newest packet
constexpr uint32_t kPacketIntervalMs = 49;        // interval at the target depth
constexpr int kMaxSpeedUpMs = 50;
constexpr int kSpeedUpStepMs = 2;

// The speed-up after a packet left a queue that held `queued` packets before it was taken.
constexpr int next_speed_up(int speed_up_ms, size_t queued) {
    if (queued > kTargetDepth && speed_up_ms < kMaxSpeedUpMs)
        return speed_up_ms + kSpeedUpStepMs;
    if (queued < kTargetDepth && speed_up_ms > 0)
        return speed_up_ms - kSpeedUpStepMs;
    return speed_up_ms;
}

// How long to wait before the next packet, given the time spent on this one.
constexpr uint32_t wait_before_next_ms(uint32_t spent_ms, int speed_up_ms) {
    const int64_t effective = static_cast<int64_t>(spent_ms) + speed_up_ms;
    return effective < kPacketIntervalMs ? static_cast<uint32_t>(kPacketIntervalMs - effective) : 0;
}

}  // namespace page_pacing
