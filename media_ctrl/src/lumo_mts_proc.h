// The receive relay: six threads move the media of the other presenters from the network
// endpoints of roles 0..2 to the page endpoints, one video and one audio thread per role.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumo_media_ctrl.h"
#include "lumo_thread.h"

// One relay thread: reads blocks from a source slot and hands them to a page endpoint.
class lumo_relay_thread : public _lumo_thread_base {
public:
    // destination (may be null: blocks are read and dropped) and source are lent by the channel
    // table and must outlive the relay.
    lumo_relay_thread(lumo_media_data* destination, media_endpoint_slot* source,
                      size_t buffer_bytes, uint32_t idle_wait_ms, const char* thread_name);
    ~lumo_relay_thread() override;

    void start();
    // Clears the run flag, wakes the thread and joins it.
    void stop();
    bool running() const { return running_; }
    // Calls notify_state(code) on the source if the slot holds one.
    void notify_source(int code);

protected:
    // Called with the source after a successful read (type: the block's media type); returns
    // false when the block is to be dropped.
    virtual bool accept(int media_type) = 0;
    // Called before a block is delivered; may wait (interruptibly) for the block's time.
    virtual void before_delivery(uint32_t stamp) = 0;
    // Called when the source is missing or reset, before notify_state(4).
    virtual void on_source_reset() {}
    // Interruptible sleep: true when the thread should go on.
    bool sleep_ms(uint32_t ms);

private:
    int run() override;
    // One pass; false when nothing was delivered and the thread should wait.
    bool relay_once();

    lumo_media_data* destination_;
    media_endpoint_slot* source_;
    std::atomic<bool> running_{false};
    lumo_thread_sem wake_up_;
    std::vector<unsigned char> buffer_;
    uint32_t idle_wait_ms_;
    const char* thread_name_;
    lumo_thread_base thread_;
};

class lumo_video_proc final : public lumo_relay_thread {
public:
    static constexpr size_t kBufferBytes = 1 << 20;
    lumo_video_proc(lumo_media_data* destination, media_endpoint_slot* source,
                    const char* thread_name);

private:
    bool accept(int) override { return true; }
    void before_delivery(uint32_t) override {}
};

// Blocks ahead of the role's clock by less than this are held back until their time.
constexpr int64_t kAudioClockWindowMs = 500000;

// How long an audio block with stamp waits given the role's clock: the difference when the
// block is ahead by less than the window, else 0.
constexpr uint32_t audio_wait_ms(uint32_t stamp, int64_t clock_ms) {
    const int64_t ahead = static_cast<int64_t>(stamp) - clock_ms;
    return ahead > 0 && ahead < kAudioClockWindowMs ? static_cast<uint32_t>(ahead) : 0;
}

class lumo_audio_proc final : public lumo_relay_thread {
public:
    static constexpr size_t kBufferBytes = 64 << 10;
    // clock: the role's audio clock, shared with the relay.
    lumo_audio_proc(lumo_media_data* destination, media_endpoint_slot* source,
                    std::atomic<int64_t>* clock, const char* thread_name);

private:
    bool accept(int media_type) override;
    void before_delivery(uint32_t stamp) override;
    void on_source_reset() override;

    std::atomic<int64_t>* clock_;
};

class lumo_mts_proc {
public:
    static constexpr int kNoPausedRole = 3;

    // Starts the six threads over the table's slots; the table is lent until destruction.
    lumo_mts_proc(media_channel_table* table, int value);
    // Stops the threads: audio roles 2, 1, 0, then video roles 2, 1, 0.
    ~lumo_mts_proc();

    // Video sending started for role: its two relay threads stop, its video source is told
    // (notify_state(1)) and its clock restarts. -1 with "set_role err : %d" for roles outside
    // 0..2 (the role is stored all the same).
    int pause_role(int role);
    // Video sending stopped: restarts the threads of the paused role.
    void resume();
    int paused_role() const { return paused_role_; }
    bool video_running(int role) const { return video_[role]->running(); }
    bool audio_running(int role) const { return audio_[role]->running(); }

private:
    [[maybe_unused]] int value_;  // the caller's value, stored only
    std::atomic<int> paused_role_{kNoPausedRole};
    std::atomic<int64_t> clocks_[3] = {};
    std::unique_ptr<lumo_video_proc> video_[3];
    std::unique_ptr<lumo_audio_proc> audio_[3];
};
