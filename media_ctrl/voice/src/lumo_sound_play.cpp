/*
 * Plays one chain's PCM through a looping device buffer of four segments. The puller hands packets
 * in with queue_packet, and each one is counted on a semaphore. The player thread in run() waits
 * for each consumed segment and refills it from the packets; for music, it also advances the
 * position by 100 ms, steps the lyrics and reports progress. Either a packet wait that times out
 * or the end marker ends playback, and for music it calls finish_music.
 */
#include "lumo_sound_play.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "lumo_log.h"
#include "lumo_message_box.h"
#include "lumo_text.h"
#include "mfx_audio_stream.h"

namespace {

constexpr int kDurationTries = 5;
constexpr int kDurationRetryMs = 50;
constexpr uint32_t kSegmentWaitMs = 2000;
constexpr uint32_t kPacketWaitMs = 500;
constexpr int kStepMs = 100;
constexpr int kFinishMarginMs = 80;
constexpr const char* kNoDeviceText = "请插入耳机或音箱后再开启直播";
constexpr const char* kNoDeviceTitle = "Lumo提示";

}  // namespace

// A segment of 8820 bytes is 100 ms at 44100 Hz mono 16-bit: 44100 * 2 * 0.1.
std::unique_ptr<lumo_playback_buffer> lumo_voice_playback_device(lumo_event* segment_consumed) {
    return lumo_playback_buffer::create_from_setting(
        lumo_sound_format{44100, 1}, lumo_sound_play::kSegmentBytes, lumo_sound_play::kSegmentCount,
        segment_consumed);
}

lumo_sound_play::lumo_sound_play(mfx_audio_stream* stream, int type, lumo_lrc_track* track,
                                 lumo_music_step* step_sink)
    : stream_(stream), type_(type), track_(track), step_sink_(step_sink), segment_(kSegmentBytes) {
    if (step_sink_ != nullptr) {
        // The engine is asked up to five times, 50 ms apart, until it reports a positive duration,
        // so the constructor may block for about 200 ms.
        for (int i = 0; i < kDurationTries && duration_ms_ <= 0; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(kDurationRetryMs));
            duration_ms_ = mfx_audio_stream_get_music_duration(stream_);
        }
    }
    open_device();
}

void lumo_sound_play::open_device() {
    buffer_ = lumo_voice_playback_device(&segment_consumed_);
    if (buffer_)
        return;
    debug_info("lumo_sound_play new DirectSoundCreate8 err");
    lumo_show_message_box(kNoDeviceText, kNoDeviceTitle);
}

lumo_sound_play::~lumo_sound_play() {
    if (!buffer_) {
        debug_info("not init");
        return;
    }
    stop_thread();
}

void lumo_sound_play::stop_thread() {
    // Clearing running_ before waking both the semaphore and the event lets the woken loops see
    // the stop and leave. The queue and current packet are dropped only after the thread has been
    // stopped.
    running_ = false;
    packets_.unlock();
    segment_consumed_.set();
    thread_.stop();
    lumo_mutex guard(mutex_);
    queue_.clear();
    current_.reset();
}

bool lumo_sound_play::start() {
    if (!buffer_)
        return false;
    running_ = true;
    if (thread_.start(this, type_ == LUMO_PCM_MUSIC ? "music-play" : "pcm-play") != 0) {
        running_ = false;
        return false;
    }
    return true;
}

void lumo_sound_play::queue_packet(std::unique_ptr<lumo_voice_packet_t> packet) {
    {
        lumo_mutex guard(mutex_);
        if (queue_.size() > kMaxQueuedPackets) {
            debug_info("headset maybe pull out!");
            return;
        }
        queue_.push_back(std::move(packet));
    }
    packets_.unlock();
}

int lumo_sound_play::run() {
    write_offset_ = 0;
    // If the first segment cannot be filled, no data ever came, so the device is never started.
    if (!fill_segment()) {
        // A song that delivers nothing still ends, so that the desktop moves on.
        if (type_ == LUMO_PCM_MUSIC)
            finish_music();
        return 0;
    }
    buffer_->start();
    // The first notification comes as playback starts, so the writer stays a segment ahead.
    segment_consumed_.set();
    while (running_) {
        if (!segment_consumed_.wait(kSegmentWaitMs) || !running_)
            continue;
        if (!fill_segment()) {
            if (type_ == LUMO_PCM_MUSIC)
                finish_music();
            break;
        }
        if (type_ == LUMO_PCM_MUSIC && !step_music())
            break;
    }
    buffer_->stop();
    return 0;
}

bool lumo_sound_play::fill_segment() {
    std::fill(segment_.begin(), segment_.end(), 0);
    const bool copied = copy_pcm(segment_.data(), kSegmentBytes);
    buffer_->write(write_offset_, segment_.data(), kSegmentBytes);
    // The offset cycles through 0, 8820, 17640 and 26460, then returns to 0.
    write_offset_ = (write_offset_ + kSegmentBytes) % kBufferBytes;
    return copied;
}

bool lumo_sound_play::copy_pcm(uint8_t* out, uint32_t bytes) {
    uint32_t copied = 0;
    while (running_ && copied < bytes) {
        // A packet may span segments; read_offset_ keeps its place between calls.
        if (!current_ && !take_next_packet())
            return false;
        const uint32_t available = static_cast<uint32_t>(current_->length - read_offset_);
        const uint32_t chunk = std::min(available, bytes - copied);
        std::memcpy(out + copied,
                    reinterpret_cast<uint8_t*>(current_->samples.get()) + read_offset_, chunk);
        copied += chunk;
        read_offset_ += static_cast<int>(chunk);
        if (read_offset_ >= current_->length)
            current_.reset();
    }
    return copied == bytes;
}

// Takes the next packet into current_; false for an empty queue or the end marker.
bool lumo_sound_play::take_next_packet() {
    // A 500 ms wait with no packet counts as the end of the stream.
    if (!packets_.lock(kPacketWaitMs))
        return false;
    {
        lumo_mutex guard(mutex_);
        if (queue_.empty())
            return false;
        current_ = std::move(queue_.front());
        queue_.pop_front();
    }
    read_offset_ = 0;
    if (current_->length <= 0) {
        current_.reset();
        return false;
    }
    if (type_ == LUMO_PCM_MUSIC)
        lumo_apply_music_gain(current_->samples.get(), current_->length / 2, gain_);
    return true;
}

void lumo_apply_music_gain(int16_t* samples, int count, float gain) {
    if (gain >= 1.0f)
        return;
    for (int i = 0; i < count; ++i) {
        // A gain of 0.5 turns 1000 into 500 and -3 into -1, since the cast truncates toward zero.
        samples[i] = gain <= 0.0f ? 0 : static_cast<int16_t>(samples[i] * gain);
    }
}

// One 100 ms step of the music; false when the music ended.
bool lumo_sound_play::step_music() {
    // The position grows by 100 ms for each refilled segment. With a duration of 10000 ms,
    // reaching 9920 ends the song because 9920 + 80 >= 10000.
    position_ms_ += kStepMs;
    step_lyrics();
    if (finished_)
        return false;
    if (position_ms_ + kFinishMarginMs >= duration_ms_) {
        finish_music();
        debug_info("will stop play music");
        return false;
    }
    if (step_sink_ != nullptr)
        step_sink_->on_music_step(position_ms_, duration_ms_);
    return true;
}

void lumo_sound_play::step_lyrics() {
    // Nothing happens until the position passes next_lyric_ms_, unless it is 0, which lets the
    // code below run at once.
    if (next_lyric_ms_ != 0 && next_lyric_ms_ >= position_ms_)
        return;
    if (time_to_next_ms_ < 0 || track_ == nullptr) {
        next_lyric_ms_ = position_ms_;
        return;
    }
    // A non-zero result resets the schedule to 0. Otherwise, the next call waits until the
    // position passes next_lyric_ms_ advanced by time_to_next_ms_.
    if (track_->lyric_step(next_lyric_ms_, time_to_next_ms_) != 0) {
        next_lyric_ms_ = 0;
    } else if (time_to_next_ms_ > 0) {
        next_lyric_ms_ += time_to_next_ms_;
    }
}

void lumo_sound_play::finish_music() {
    // Clearing track_ keeps later lyric steps away from the removed overlay. Setting finished_
    // makes step_music report the end.
    if (track_ != nullptr) {
        track_->remove_overlay();
        track_ = nullptr;
    }
    if (step_sink_ != nullptr)
        step_sink_->on_music_end(1);
    debug_info("stop_send_music");
    finished_ = true;
    duration_ms_ = 0;
}
