// The player behind create_pre_display: the decoder thread with its clock, the picture shown
// last and the sound output.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "lumo_pre_display.h"
#include "lumo_thread.h"
#include "media_file_reader.h"
#include "play_clock.h"
#include "sound_out.h"

namespace lumo_player {

class pre_display final : public lumo_pre_display, private _lumo_thread_base {
public:
    // Sound is queued this far ahead of the clock, so the device never runs dry.
    static constexpr int64_t kSoundLeadMs = 300;

    pre_display(lumo_picture_callback picture, void* user, lumo_progress_callback progress);
    ~pre_display() override;

    int open_play(const char* path) override;
    int pause(int paused) override;
    int save_png(const char* path) override;
    int seek(int seconds) override;

private:
    int run() override;
    void stop_thread();
    // Applies a requested seek; true when there was one. Decoder thread.
    bool take_seek();
    // Waits until the clock reaches `position_ms`; false when a seek or the stop came first.
    bool wait_until(int64_t position_ms);
    // Waits at the end of the file for a seek or the stop.
    void wait_after_end();
    void show_picture();
    void report(int64_t position_ms);

    lumo_picture_callback picture_callback_;
    void* user_;
    lumo_progress_callback progress_callback_;
    media_file_reader reader_;
    sound_out sound_;
    lumo_thread_base thread_;
    bool open_ = false;
    // Written by the decoder thread as the file plays, read by seek().
    std::atomic<int64_t> length_ms_{0};
    // Decoder thread only: items before this time are decoded but not played (after a seek).
    int64_t skip_until_ms_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    play_clock clock_;
    int64_t seek_ms_ = -1;

    std::mutex picture_mutex_;
    std::vector<uint8_t> shown_;
    bool has_picture_ = false;
    // The owner's copy for save_png, written out without holding the picture lock.
    std::vector<uint8_t> snapshot_;
};

}  // namespace lumo_player
