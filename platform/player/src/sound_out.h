// The sound of a playing file: a bounded ring of stereo samples that the decoder fills and a
// thread ("play-sound") that moves it into the playback device segment by segment, writing
// silence while paused or when the ring runs dry. Without a playback device it does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "lumo_sound_playback.h"
#include "lumo_thread.h"

namespace lumo_player {

class sound_out : public _lumo_thread_base {
public:
    static constexpr int kSampleRateHz = 44100;
    static constexpr int kChannels = 2;
    static constexpr uint32_t kSegmentBytes = 4096;
    static constexpr uint32_t kSegmentCount = 4;
    // Two seconds of sound wait at most; more is dropped.
    static constexpr size_t kRingSamples = 2 * kSampleRateHz * kChannels;

    sound_out();
    ~sound_out() override;
    sound_out(const sound_out&) = delete;
    sound_out& operator=(const sound_out&) = delete;

    // Opens the playback device and starts the thread. False when there is no device.
    bool start();
    // Stops and joins the thread and the device. Safe when not started.
    void stop();
    // Queues interleaved stereo samples; what does not fit is dropped. Decoder thread.
    void write(const int16_t* samples, int frames);
    // Drops the queued sound (a seek). Any thread.
    void clear();
    void set_paused(bool paused) { paused_ = paused; }
    // Samples dropped because the ring was full.
    uint64_t dropped_samples() const { return dropped_; }

    int run() override;

private:
    void fill_segment();

    std::unique_ptr<lumo_playback_buffer> device_;
    lumo_event segment_consumed_;
    lumo_thread_base thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> paused_{false};
    std::mutex mutex_;
    std::vector<int16_t> ring_;
    size_t read_ = 0;
    size_t queued_ = 0;
    std::vector<int16_t> segment_;
    uint32_t write_offset_ = 0;
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace lumo_player
