/*
 * Moves decoded stereo samples from a bounded ring into the playback device. write() appends under
 * the mutex and drops whatever does not fit. The play-sound thread started by start() fills one
 * segment each time the device signals a segment consumed: it copies up to a segment of queued
 * samples, pads the rest with silence and writes the segment at the next of kSegmentCount offsets.
 * stop() wakes that thread before joining it, then empties the ring.
 */
#include "sound_out.h"

#include <algorithm>
#include <cstring>

#include "lumo_log.h"

namespace lumo_player {

namespace {
// Longest wait for a consumption notice; the loop rechecks running_ at least this often.
constexpr uint32_t kSegmentWaitMs = 1000;
}  // namespace

// The segment holds 4096 / 2 = 2048 samples, that is 1024 stereo frames.
sound_out::sound_out() : ring_(kRingSamples), segment_(kSegmentBytes / sizeof(int16_t)) {}

sound_out::~sound_out() {
    stop();
}

bool sound_out::start() {
    device_ =
        lumo_playback_buffer::create_from_setting(lumo_sound_format{kSampleRateHz, kChannels},
                                                  kSegmentBytes, kSegmentCount, &segment_consumed_);
    if (!device_) {
        debug_info("player: no playback device, playing without sound");
        return false;
    }
    running_ = true;
    if (thread_.start(this, "play-sound") != 0) {
        running_ = false;
        device_.reset();
        return false;
    }
    return true;
}

void sound_out::stop() {
    running_ = false;
    // Wakes a thread blocked on the event, so it sees running_ false without waiting out
    // kSegmentWaitMs.
    segment_consumed_.set();
    thread_.stop();
    if (device_)
        device_->stop();
    device_.reset();
    clear();
}

void sound_out::write(const int16_t* samples, int frames) {
    if (!running_)
        return;
    const size_t count = static_cast<size_t>(frames) * kChannels;
    std::lock_guard<std::mutex> guard(mutex_);
    const size_t room = ring_.size() - queued_;
    const size_t taken = std::min(count, room);
    // Example: with room for 100 samples and 300 given, 200 are counted as dropped.
    dropped_ += count - taken;
    // First free slot, wrapped: ring size 176400, read_ 176000 and queued_ 1000 give 600.
    size_t end = (read_ + queued_) % ring_.size();
    for (size_t i = 0; i < taken; ++i) {
        ring_[end] = samples[i];
        end = end + 1 == ring_.size() ? 0 : end + 1;
    }
    queued_ += taken;
}

void sound_out::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    read_ = 0;
    queued_ = 0;
}

int sound_out::run() {
    // The first segment is written before the device starts, so playback opens with queued sound
    // or silence.
    fill_segment();
    device_->start();
    // The first notification comes as playback starts, so the writer stays a segment ahead.
    segment_consumed_.set();
    while (running_) {
        if (segment_consumed_.wait(kSegmentWaitMs) && running_)
            fill_segment();
    }
    device_->stop();
    return 0;
}

void sound_out::fill_segment() {
    // Zeroing first leaves silence wherever the ring ran dry or playback is paused.
    std::fill(segment_.begin(), segment_.end(), 0);
    if (!paused_) {
        std::lock_guard<std::mutex> guard(mutex_);
        const size_t taken = std::min(segment_.size(), queued_);
        for (size_t i = 0; i < taken; ++i) {
            segment_[i] = ring_[read_];
            read_ = read_ + 1 == ring_.size() ? 0 : read_ + 1;
        }
        queued_ -= taken;
    }
    device_->write(write_offset_, reinterpret_cast<const uint8_t*>(segment_.data()), kSegmentBytes);
    // The offset cycles 0, 4096, 8192, 12288 and then back to 0 through the device buffer.
    write_offset_ = (write_offset_ + kSegmentBytes) % (kSegmentBytes * kSegmentCount);
}

}  // namespace lumo_player
