/*
 * Relays received media from the channel table's slots to page endpoints. lumo_mts_proc builds one
 * video and one audio relay thread for each role 0..2 and starts them all. Each thread reads one
 * packet at a time from its slot's endpoint into a fixed buffer under the slot lock and passes it
 * to its destination, sleeping its idle wait when nothing was read. Audio threads pace delivery
 * against a per-role clock that lumo_mts_proc owns and zeroes on pause; pause_role stops one
 * role's threads and resume restarts them.
 */
#include "lumo_mts_proc.h"

#include "lumo_log.h"

namespace {
constexpr uint32_t kVideoIdleWaitMs = 20;
constexpr uint32_t kAudioIdleWaitMs = 100;
// State codes sent to a slot's endpoint through notify_state.
constexpr int kStateRelayPausedOrResumed = 1;
constexpr int kStateSourceReset = 4;
constexpr const char* kVideoThreadNames[3] = {"relay-video-0", "relay-video-1", "relay-video-2"};
constexpr const char* kAudioThreadNames[3] = {"relay-audio-0", "relay-audio-1", "relay-audio-2"};
}  // namespace

lumo_relay_thread::lumo_relay_thread(lumo_media_data* destination, media_endpoint_slot* source,
                                     size_t buffer_bytes, uint32_t idle_wait_ms,
                                     const char* thread_name)
    : destination_(destination),
      source_(source),
      buffer_(buffer_bytes),
      idle_wait_ms_(idle_wait_ms),
      thread_name_(thread_name) {}

lumo_relay_thread::~lumo_relay_thread() {
    stop();
}

// Starting a thread that is already running does nothing.
void lumo_relay_thread::start() {
    if (running_)
        return;
    running_ = true;
    thread_.start(this, thread_name_);
}

void lumo_relay_thread::stop() {
    running_ = false;
    // Waking the semaphore cuts short any sleep_ms in progress, so the thread sees the cleared
    // flag at once.
    wake_up_.unlock();
    thread_.stop();
}

// Returns the running flag so callers can skip work once stop has been called.
bool lumo_relay_thread::sleep_ms(uint32_t ms) {
    wake_up_.lock(ms);
    return running_;
}

void lumo_relay_thread::notify_source(int code) {
    lumo_mutex guard(source_->lock);
    if (source_->endpoint)
        source_->endpoint->notify_state(code);
}

int lumo_relay_thread::run() {
    while (running_) {
        if (!relay_once())
            sleep_ms(idle_wait_ms_);
    }
    return 0;
}

bool lumo_relay_thread::relay_once() {
    // length starts as the buffer's capacity, and the read replaces it with the packet size; a
    // failed read returns false so run sleeps.
    int length = static_cast<int>(buffer_.size());
    uint32_t stamp = 0;
    int media_type = 0;
    bool source_ready = false;
    {
        lumo_mutex guard(source_->lock);
        lumo_media_data* source = source_->endpoint;
        source_ready = source && !source->is_reset();
        if (source_ready &&
            source->read_media_data(buffer_.data(), &length, &stamp, &media_type) < 0)
            return false;
    }
    // While the endpoint is missing the thread only waits; while it is reset it is sent
    // kStateSourceReset once per idle wait. Returning true keeps run from sleeping twice.
    if (!source_ready) {
        if (sleep_ms(idle_wait_ms_)) {
            lumo_mutex guard(source_->lock);
            if (source_->endpoint) {
                on_source_reset();
                source_->endpoint->notify_state(kStateSourceReset);
            }
        }
        return true;
    }
    // A reported length outside 0..capacity drops the packet and makes run sleep.
    if (length < 0 || static_cast<size_t>(length) > buffer_.size())
        return false;
    if (!accept(media_type))
        return true;
    before_delivery(stamp);
    // running_ is checked again because before_delivery may have slept through a stop.
    if (running_ && destination_)
        destination_->on_media_data(buffer_.data(), length, stamp);
    return true;
}

lumo_video_proc::lumo_video_proc(lumo_media_data* destination, media_endpoint_slot* source,
                                 const char* thread_name)
    : lumo_relay_thread(destination, source, kBufferBytes, kVideoIdleWaitMs, thread_name) {}

lumo_audio_proc::lumo_audio_proc(lumo_media_data* destination, media_endpoint_slot* source,
                                 std::atomic<int64_t>* clock, const char* thread_name)
    : lumo_relay_thread(destination, source, kBufferBytes, kAudioIdleWaitMs, thread_name),
      clock_(clock) {}

// Any packet that is not audio is logged and dropped without a sleep.
bool lumo_audio_proc::accept(int media_type) {
    if (media_type == LUMO_MEDIA_TYPE_AUDIO)
        return true;
    debug_info("lumo_audio_proc media type error : %d", media_type);
    return false;
}

void lumo_audio_proc::on_source_reset() {
    debug_info("audio is_reset");
}

void lumo_audio_proc::before_delivery(uint32_t stamp) {
    // The wait is derived from this packet's stamp and the clock, which holds the previous stamp,
    // or 0 after a pause.
    const uint32_t wait_ms = audio_wait_ms(stamp, *clock_);
    if (wait_ms > 0)
        sleep_ms(wait_ms);
    *clock_ = stamp;
}

lumo_mts_proc::lumo_mts_proc(media_channel_table* table, int value) : value_(value) {
    for (int role = 0; role < 3; ++role) {
        // Role r relays video[r] to page_video[r] and audio[r] to page_audio[r]; all six threads
        // are built before any starts.
        video_[role] = std::make_unique<lumo_video_proc>(
            table->page_video[role], &table->video[role], kVideoThreadNames[role]);
        audio_[role] = std::make_unique<lumo_audio_proc>(
            table->page_audio[role], &table->audio[role], &clocks_[role], kAudioThreadNames[role]);
    }
    for (int role = 0; role < 3; ++role) {
        video_[role]->start();
        audio_[role]->start();
    }
}

lumo_mts_proc::~lumo_mts_proc() {
    // Audio threads stop before video threads, each from role 2 down to role 0.
    for (int role = 2; role >= 0; --role)
        audio_[role]->stop();
    for (int role = 2; role >= 0; --role)
        video_[role]->stop();
}

int lumo_mts_proc::pause_role(int role) {
    // The role is recorded even when it is invalid, so a later resume then only clears it.
    paused_role_ = role;
    if (role < 0 || role > 2) {
        debug_info("set_role err : %d", role);
        return -1;
    }
    video_[role]->stop();
    video_[role]->notify_source(kStateRelayPausedOrResumed);
    audio_[role]->stop();
    // A zeroed clock means the resumed audio thread does not time its first packet against a stamp
    // from before the pause.
    clocks_[role] = 0;
    return 0;
}

void lumo_mts_proc::resume() {
    const int role = paused_role_;
    if (role >= 0 && role <= 2) {
        // Video is notified and restarted only if it is not running; starting audio again is
        // harmless.
        if (!video_[role]->running()) {
            video_[role]->notify_source(kStateRelayPausedOrResumed);
            video_[role]->start();
        }
        audio_[role]->start();
    }
    // Only one paused role is remembered: a second pause_role replaces it, and resume restarts
    // only that role.
    paused_role_ = kNoPausedRole;
}
