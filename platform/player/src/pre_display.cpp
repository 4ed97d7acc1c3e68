/*
 * Runs playback for lumo_pre_display. The owner's calls and the decoder thread's run loop share
 * running_, seek_ms_ and clock_ under mutex_, and wake_ wakes the thread when these change.
 * picture_mutex_ guards the copy of the last shown picture that save_png reads. run takes any
 * pending seek, pulls items from reader_, waits on the clock until each is due, then shows the
 * picture or writes the sound. At the end it reports the length and sleeps until a seek or stop.
 */
#include "pre_display.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "lumoVideo.h"
#include "lumo_log.h"

namespace lumo_player {

// shown_ and snapshot_ are full picture size, so every memcpy of kPictureBytes fits.
pre_display::pre_display(lumo_picture_callback picture, void* user, lumo_progress_callback progress)
    : picture_callback_(picture),
      user_(user),
      progress_callback_(progress),
      shown_(kPictureBytes),
      snapshot_(kPictureBytes) {}

pre_display::~pre_display() {
    stop_thread();
}

// running_ is cleared under the lock so that waits woken by notify_all see it and return. Only
// then is the thread stopped, followed by the sound.
void pre_display::stop_thread() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    thread_.stop();
    sound_.stop();
}

int pre_display::open_play(const char* path) {
    // The old thread stops before reader_ is reopened, because run uses reader_ without a lock.
    // open_ stays false if the open fails, so pause and seek return -1.
    stop_thread();
    open_ = false;
    if (path == nullptr || !reader_.open(path))
        return -1;
    length_ms_ = std::max<int64_t>(reader_.length_ms(), 0);
    skip_until_ms_ = 0;
    {
        std::lock_guard<std::mutex> guard(picture_mutex_);
        has_picture_ = false;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = true;
        // -1 means no seek is pending.
        seek_ms_ = -1;
        clock_.set_paused(false);
        clock_.set_position(0);
    }
    sound_.set_paused(false);
    sound_.start();
    if (thread_.start(this, "play-decode") != 0) {
        // Undoes the sound start when the thread cannot start.
        stop_thread();
        return -1;
    }
    open_ = true;
    return 0;
}

int pre_display::pause(int paused) {
    if (!open_)
        return -1;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        clock_.set_paused(paused != 0);
    }
    sound_.set_paused(paused != 0);
    wake_.notify_all();
    return 0;
}

int pre_display::seek(int seconds) {
    if (!open_)
        return -1;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // seconds is widened before multiplying. Example: seek(-5) gives 0, and seek(200) on a
        // 95480 ms file gives 95480.
        seek_ms_ = std::clamp<int64_t>(int64_t{seconds} * 1000, 0, length_ms_.load());
    }
    wake_.notify_all();
    return 0;
}

int pre_display::save_png(const char* path) {
    {
        std::lock_guard<std::mutex> guard(picture_mutex_);
        if (!has_picture_) {
            debug_info("player: no picture to save");
            return -1;
        }
        // The copy is made under the lock and encoded outside it, so the decoder thread is not
        // held up while the PNG is written.
        std::memcpy(snapshot_.data(), shown_.data(), kPictureBytes);
    }
    if (path == nullptr)
        return -1;
    return lumo_create_picture(path, snapshot_.data(), kWidth, kHeight, 0);
}

int pre_display::run() {
    bool ended = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!running_)
                return 0;
        }
        if (take_seek())
            ended = false;
        if (ended) {
            wait_after_end();
            continue;
        }
        switch (reader_.next()) {
            case media_file_reader::item::picture:
                // Frames decoded from the key frame up to the seek target are dropped. Example: a
                // seek to 5000 lands on a key frame at 4000, and pictures from 4000 to 4999 are
                // not shown. A false wait means a stop or a new seek, and the item is dropped.
                if (reader_.picture_ms() >= skip_until_ms_ && wait_until(reader_.picture_ms()))
                    show_picture();
                break;
            case media_file_reader::item::sound:
                // Sound is released kSoundLeadMs early, so the device has it before the clock
                // reaches it.
                if (reader_.sound_ms() >= skip_until_ms_ &&
                    wait_until(reader_.sound_ms() - kSoundLeadMs)) {
                    sound_.write(reader_.sound(), reader_.sound_frames());
                }
                break;
            case media_file_reader::item::end:
            case media_file_reader::item::error:
                // The end is always reported with position = length, once the clock is there.
                if (wait_until(length_ms_)) {
                    report(length_ms_);
                    ended = true;
                }
                break;
        }
    }
}

bool pre_display::take_seek() {
    int64_t target = -1;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Takes and clears the pending seek, and moves the clock, in one locked step.
        std::swap(target, seek_ms_);
        if (target >= 0)
            clock_.set_position(target);
    }
    if (target < 0)
        return false;
    sound_.clear();
    reader_.seek_ms(target);
    skip_until_ms_ = target;
    return true;
}

// True once the clock reaches position_ms; false when stopped or when a seek is pending. While
// paused it waits without a timeout for pause, seek or stop to notify. Example: target 4000 with
// the clock at 3960 waits up to 40 ms, then checks again.
bool pre_display::wait_until(int64_t position_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_ && seek_ms_ < 0) {
        if (clock_.paused()) {
            wake_.wait(lock);
            continue;
        }
        const int64_t remaining = position_ms - clock_.position_ms();
        if (remaining <= 0)
            return true;
        wake_.wait_for(lock, std::chrono::milliseconds(remaining));
    }
    return false;
}

void pre_display::wait_after_end() {
    std::unique_lock<std::mutex> lock(mutex_);
    // After the end, only a seek or a stop ends this wait.
    wake_.wait(lock, [this] { return !running_ || seek_ms_ >= 0; });
}

void pre_display::show_picture() {
    {
        // The copy made here is for save_png. The callback gets the reader's buffer directly,
        // outside the lock.
        std::lock_guard<std::mutex> guard(picture_mutex_);
        std::memcpy(shown_.data(), reader_.picture(), kPictureBytes);
        has_picture_ = true;
    }
    if (picture_callback_ != nullptr)
        picture_callback_(user_, reader_.picture(), kPictureBytes);
    // A file whose headers understate its length: the length grows with what plays.
    if (reader_.picture_ms() > length_ms_)
        length_ms_ = reader_.picture_ms();
    report(reader_.picture_ms());
}

void pre_display::report(int64_t position_ms) {
    if (progress_callback_ != nullptr)
        progress_callback_(user_, static_cast<int>(position_ms),
                           static_cast<int>(length_ms_.load()));
}

}  // namespace lumo_player

// The caller owns the player and deletes it; the destructor stops the threads.
lumo_pre_display* create_pre_display(lumo_picture_callback picture, void* user,
                                     lumo_progress_callback progress) {
    return new lumo_player::pre_display(picture, user, progress);
}
