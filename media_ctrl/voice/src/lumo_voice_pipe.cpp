/*
 * Drives one audio engine stream that records from a line-in device, plays music and effect files
 * and encodes AAC, and runs a sender thread that pulls encoded frames and passes each one to the
 * attached file writers and to the endpoint in the current slot. open configures and opens the
 * stream, and it must succeed before sending or playing. start_sender launches the thread; later
 * calls only move it to another slot. stop_all tears down the chains and the sender. stream_lock_
 * guards the voice and music chains and the writer list, chain_lock_ guards the effect chain and
 * serialises stop_all, and each slot's own lock guards its endpoint.
 */
#include "lumo_voice_pipe.h"

#include <chrono>
#include <cstdio>

#include "lumo_log.h"
#include "mfx_audio_stream.h"

namespace {

// The system millisecond clock, wrapping at 2^32.
uint32_t now_ms() {
    using namespace std::chrono;
    // The cast keeps only the low 32 bits of the millisecond count.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::unique_ptr<voice_pipeline> create_voice_pipeline() {
    auto pipe = std::make_unique<lumo_voice_pipe>();
    // A null stream means the engine could not create one, so callers get null rather than a pipe
    // whose calls would all fail.
    if (pipe->stream() == nullptr)
        return nullptr;
    return pipe;
}

// "wb" truncates an existing file. If the open fails, the object still exists and write drops
// every frame.
lumo_audio_record::lumo_audio_record(const char* path) : file_(std::fopen(path, "wb")) {
    if (file_ == nullptr)
        debug_info("open audio record file %s error", path);
}

lumo_audio_record::~lumo_audio_record() {
    if (file_ != nullptr)
        std::fclose(file_);
}

void lumo_audio_record::write(const uint8_t* frame, int length) {
    // Frames are appended back to back with no framing. Zero or negative lengths are ignored.
    if (file_ != nullptr && length > 0)
        std::fwrite(frame, 1, static_cast<size_t>(length), file_);
}

lumo_voice_pipe::lumo_voice_pipe() : stream_(mfx_audio_stream_create()) {
    // AAC output is switched on as soon as the stream exists. open switches it off again, and only
    // a sender turns it back on.
    if (stream_ != nullptr)
        mfx_audio_stream_set_aac_stream_output_enable(stream_, 1);
}

lumo_voice_pipe::~lumo_voice_pipe() {
    if (stream_ == nullptr)
        return;
    // The sender and the chains are stopped before the stream is closed and destroyed, so no
    // thread is still waiting on the stream when it goes away.
    stop_all();
    mfx_audio_stream_close(stream_);
    aac_buffer_.clear();
    mfx_audio_stream_destroy(stream_);
}

int lumo_voice_pipe::open(int line_in_device, bool noise_reduction) {
    struct step {
        int result;
        const char* error;
    };
    // The braced list evaluates every setter in order before any result is checked. All six
    // settings are therefore attempted even after one fails, and only the first failure is logged
    // and returned as -1.
    const step steps[] = {
        {mfx_audio_stream_set_sample_rate(stream_, kSampleRateHz),
         "mfx_audio_set_sample_rate err. %d"},
        {mfx_audio_stream_set_sample_interval(stream_, kSampleIntervalMs),
         "mfx_audio_set_sample_interval err. %d"},
        {mfx_audio_stream_set_channels(stream_, 1), "mfx_audio_set_channels err. %d"},
        {mfx_audio_stream_set_encode_type(stream_, kEncodeType),
         "mfx_audio_set_encode_type err. %d"},
        {mfx_audio_stream_set_encode_bit_rate(stream_, kEncodeBitRate),
         "mfx_audio_set_encode_bit_rate err. %d"},
        {mfx_audio_stream_set_line_in_dev_id(stream_, line_in_device),
         "mfx_audio_set_line_in_devid err. %d"},
    };
    for (const step& s : steps) {
        if (s.result != 0) {
            debug_info(s.error, s.result);
            return -1;
        }
    }
    // A failed music cache size or noise-reduction setting is only logged; open still goes on.
    if (const int r = mfx_audio_stream_set_music_cache_num(stream_, kMusicCacheBlocks); r != 0) {
        debug_info("mfx_audio_stream_set_music_cache_num err. %d", r);
    }
    if (const int r = mfx_audio_stream_set_noise_reduction_enable(stream_, noise_reduction ? 1 : 0);
        r != 0) {
        debug_info("mfx_audio_stream_set_noise_reduction_enable err. %d", r);
    }
    if (const int r = mfx_audio_stream_open(stream_); r != 0) {
        debug_info("mfx_audio_open err %d.", r);
        return -1;
    }
    // The frame buffer is sized once, to the encoder's output size. run passes this capacity to
    // every wait, so the buffer must not be resized while a sender runs.
    aac_buffer_.assign(
        static_cast<size_t>(mfx_audio_stream_get_encode_output_buffer_bytes(stream_)), 0);
    // Output stays off until start_sender, so frames do not pile up with nobody reading them.
    mfx_audio_stream_set_aac_stream_output_enable(stream_, 0);
    mfx_audio_stream_set_voice_volume_scale(stream_, 1.0f);
    return 0;
}

void lumo_voice_pipe::start_sender(media_endpoint_slot* slot) {
    // A running sender is never restarted. It is only pointed at the new slot, with the stop and
    // start codes sent by move_sender.
    if (sender_running_) {
        move_sender(slot);
        return;
    }
    slot_ = slot;
    mfx_audio_stream_set_aac_stream_output_enable(stream_, 1);
    // The flag is set before the thread starts so that run's loop sees it as true. It is cleared
    // again if the thread could not be started.
    sender_running_ = true;
    if (sender_thread_.start(this, "aac-send") != 0)
        sender_running_ = false;
}

// A sender started without an endpoint (music before any recording or sending) or for another
// role goes on with the slot named last: the frames follow the caller's current destination.
void lumo_voice_pipe::move_sender(media_endpoint_slot* slot) {
    // The exchange swaps atomically, so send_frame reads either the old slot or the new one.
    // Naming the same slot again sends no codes.
    media_endpoint_slot* const old = slot_.exchange(slot);
    if (old == slot)
        return;
    // The old endpoint gets 3 and the new one 2: the same codes run sends when it stops and
    // starts.
    notify_endpoint(old, 3);
    notify_endpoint(slot, 2);
}

void lumo_voice_pipe::notify_endpoint(media_endpoint_slot* slot, int code) {
    if (slot == nullptr)
        return;
    // The endpoint is checked and called under the slot's lock, so whoever clears slot->endpoint
    // under that lock never races a notification.
    lumo_mutex guard(slot->lock);
    if (slot->endpoint != nullptr)
        slot->endpoint->notify_state(code);
}

int lumo_voice_pipe::run() {
    mfx_audio_stream_get_encode_output_buffer_times(stream_);
    mfx_audio_stream_set_aac_stream_output_enable(stream_, 1);
    notify_endpoint(slot_, 2);
    while (sender_running_) {
        const uint32_t t = now_ms();
        // length is reset to the buffer's capacity on each pass because the wait overwrites it
        // with the frame's length.
        int length = static_cast<int>(aac_buffer_.size());
        int stamp = 0, has_music = 0;
        uint32_t music_position = 0;
        const int result = mfx_audio_stream_wait_one_aac_stream(
            stream_, aac_buffer_.data(), &length, &stamp, &has_music, &music_position, kAacWaitMs);
        if (result != 0) {
            debug_info("mfx_audio_stream_wait_one_aac_stream err, %d", result);
            // A failed or timed-out wait just goes round again. This is also how the loop rechecks
            // sender_running_ at least once per kAacWaitMs.
            continue;
        }
        // Stamps strictly increase even when the clock has not moved: with last_stamp_ 1000, t
        // 1000 gives 1001, and t 1005 gives 1005.
        const uint32_t frame_stamp = has_stamp_ && t <= last_stamp_ ? last_stamp_ + 1 : t;
        last_stamp_ = frame_stamp;
        has_stamp_ = true;
        send_frame(aac_buffer_.data(), length, frame_stamp);
    }
    notify_endpoint(slot_, 3);
    return 0;
}

void lumo_voice_pipe::send_frame(const uint8_t* frame, int length, uint32_t stamp) {
    {
        // Writers are called under stream_lock_, which add_writer and remove_writer also take, so
        // the list cannot change during the loop.
        lumo_mutex guard(stream_lock_);
        for (auto& consumer : consumers_)
            consumer->write(frame, length);
    }
    // The slot is read once, so a move_sender in between cannot make the check and the use see
    // different slots.
    media_endpoint_slot* const slot = slot_;
    if (slot == nullptr)
        return;
    lumo_mutex guard(slot->lock);
    if (slot->endpoint != nullptr)
        slot->endpoint->on_media_data(frame, length, stamp);
}

void lumo_voice_pipe::stop_all() {
    // chain_lock_ is held for the whole teardown, so a play_effect running at the same time cannot
    // leave an effect chain behind.
    lumo_mutex chains(chain_lock_);
    {
        lumo_mutex guard(stream_lock_);
        voice_chain_.reset();
    }
    {
        lumo_mutex guard(stream_lock_);
        destroy_music_chain_locked();
    }
    if (sender_running_) {
        // The flag is cleared before the thread is stopped so that run's loop can exit after its
        // current wait.
        sender_running_ = false;
        sender_thread_.stop();
        mfx_audio_stream_set_aac_stream_output_enable(stream_, 0);
        // Clearing the slot lets the next start_sender take the fresh-start path with a new slot.
        slot_ = nullptr;
    }
    effect_chain_.reset();
    mfx_audio_stream_stop_effect(stream_);
}

int lumo_voice_pipe::voice_monitor(int mode, lumo_tone_val* tone_sink) {
    lumo_mutex guard(stream_lock_);
    // Any nonzero mode removes the voice chain. Mode 0 creates it only when it is missing, so
    // repeated calls keep the single chain.
    if (mode != 0) {
        voice_chain_.reset();
        return 0;
    }
    if (voice_chain_)
        return 0;
    voice_chain_ =
        std::make_unique<lumo_get_pcm>(stream_, LUMO_PCM_VOICE, tone_sink, nullptr, nullptr);
    if (!voice_chain_->is_started()) {
        voice_chain_.reset();
        debug_info("pcm_play init error");
        return -1;
    }
    return 0;
}

// Called with the stream lock held.
void lumo_voice_pipe::destroy_music_chain_locked() {
    // Resetting the chain and stopping the engine's music always go together, so no chain is left
    // reading stopped music.
    music_chain_.reset();
    mfx_audio_stream_stop_music(stream_);
}

int lumo_voice_pipe::play_music(const char* path, lumo_lrc_track* track,
                                lumo_music_step* step_sink) {
    {
        lumo_mutex guard(stream_lock_);
        // The old song is stopped first. The lock is released while the engine opens the new file
        // and taken again to build the chain.
        if (music_chain_)
            destroy_music_chain_locked();
    }
    if (const int result = mfx_audio_stream_play_music(stream_, path); result != 0)
        return result;
    lumo_mutex guard(stream_lock_);
    music_chain_ =
        std::make_unique<lumo_get_pcm>(stream_, LUMO_PCM_MUSIC, nullptr, track, step_sink);
    if (!music_chain_->is_started()) {
        // The engine's music is stopped too, so a song never plays without a chain.
        destroy_music_chain_locked();
        debug_info("music_pcm_play init error");
        return -1;
    }
    return 0;
}

void lumo_voice_pipe::stop_music() {
    lumo_mutex guard(stream_lock_);
    destroy_music_chain_locked();
}

void lumo_voice_pipe::set_music_playback_gain(float gain) {
    lumo_mutex guard(stream_lock_);
    if (music_chain_)
        music_chain_->player().set_gain(gain);
}

int lumo_voice_pipe::set_music_volume(int volume) {
    return mfx_audio_stream_set_music_volume(stream_, static_cast<unsigned>(volume));
}

int lumo_voice_pipe::set_voice_volume(int volume) {
    return mfx_audio_stream_set_voice_volume(stream_, volume);
}

int lumo_voice_pipe::set_noise_reduction(int enable) {
    return mfx_audio_stream_set_noise_reduction_enable(stream_, enable);
}

int lumo_voice_pipe::play_effect(const char* path) {
    // The engine starts the effect before the chain is built. A failure there leaves any earlier
    // effect chain in place.
    if (mfx_audio_stream_play_effect(stream_, path) != 0) {
        debug_info("mfx_audio_stream_play_effect err");
        return -1;
    }
    lumo_mutex guard(chain_lock_);
    // Any previous effect chain is destroyed before the new one is built.
    effect_chain_.reset();
    effect_chain_ =
        std::make_unique<lumo_get_pcm>(stream_, LUMO_PCM_EFFECT, nullptr, nullptr, nullptr);
    if (!effect_chain_->is_started()) {
        effect_chain_.reset();
        debug_info("effect_pcm_play init error");
        return -1;
    }
    return 0;
}

int lumo_voice_pipe::audio_specific_config(unsigned char* config, int* config_len) {
    mfx_audio_stream_get_encode_audio_specific_config(stream_, config, config_len);
    // The engine call's own result is not used. Success is judged only from the length it leaves,
    // so a length left at 0 or below gives -1.
    return *config_len > 0 ? 0 : -1;
}

void lumo_voice_pipe::add_writer(const char* path) {
    // The file is opened before the lock is taken, so the sender is never held up by the open.
    auto writer = std::make_unique<lumo_audio_record>(path);
    lumo_mutex guard(stream_lock_);
    consumers_.push_back(std::move(writer));
}

void lumo_voice_pipe::remove_writer() {
    lumo_mutex guard(stream_lock_);
    for (auto it = consumers_.begin(); it != consumers_.end(); ++it) {
        auto* record = dynamic_cast<lumo_audio_record*>(it->get());
        // Only the first record with marker 0 is removed. Consumers that are not lumo_audio_record
        // are skipped.
        if (record != nullptr && record->marker() == 0) {
            consumers_.erase(it);
            return;
        }
    }
}

lumo_sound_play* lumo_voice_pipe::music_player() {
    lumo_mutex guard(stream_lock_);
    return music_chain_ ? &music_chain_->player() : nullptr;
}

bool lumo_voice_pipe::has_voice_chain() {
    lumo_mutex guard(stream_lock_);
    return voice_chain_ != nullptr;
}
