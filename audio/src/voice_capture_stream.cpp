/*
 * Runs the cap-stream thread. For each captured voice block it reads as many music samples from
 * the ring, scales them by volume, adds one effect chunk converted to the engine rate, and pushes
 * the frame in order. The decoder fills the ring, with music_output passed to it rather than kept
 * here. configure() must come before run and play_music, because rate and interval feed the
 * decoder and the resampler. API threads change music under decoder_mutex_ and effects under
 * effect_mutex_.
 */
#include "voice_capture_stream.h"

#include <cstring>

#include "lumo_log.h"

namespace MFX::Audio {

namespace {
constexpr uint32_t kVoiceWaitMs = 1000;
}

VoiceCaptureStream::VoiceCaptureStream(VoiceCapture& capture, BlockQueue<CaptureFrame>& raw_frames,
                                       BlockQueue<StampedBlock>& music_output,
                                       BlockQueue<StampedBlock>& effect_output)
    : MFX::Stream("cap-stream"),
      capture_(capture),
      raw_frames_(raw_frames),
      effect_output_(effect_output),
      music_ring_(kMusicRingWriterThreshold, true),
      decoder_(music_ring_, music_output),
      effect_chunk_(kBlockPayloadBytes) {}

VoiceCaptureStream::~VoiceCaptureStream() {
    stop();
    stop_music();
}

void VoiceCaptureStream::configure(int sample_rate_hz, int interval_ms) {
    sample_rate_hz_ = sample_rate_hz;
    interval_ms_ = interval_ms;
}

void VoiceCaptureStream::stop() {
    // The device is closed first so no new blocks arrive. wake_producer releases a push_in_order
    // blocked on a full raw_frames, and the device buffer is stopped last, once the thread is
    // done.
    capture_.close();
    set_stopped();
    raw_frames_.wake_producer();
    MFX::Stream::stop();
    capture_.stop_buffer();
}

int VoiceCaptureStream::run() {
    capture_.open();
    music_position_ms_ = 0;
    previous_effect_flag_ = false;
    while (!is_stopped()) {
        if (!capture_.pop_block(frame_.voice, kVoiceWaitMs))
            continue;
        fill_music(frame_.music, frame_.voice.sample_count());
        fill_effect(frame_.effect);
        feed_effect_output(frame_.effect);
        push_in_order(raw_frames_, frame_);
    }
    capture_.close();
    return 0;
}

void VoiceCaptureStream::fill_music(StampedBlock& music, int32_t sample_count) {
    const int32_t got = music_ring_.read(music.samples(), sample_count);
    const double volume = music_volume_;
    int16_t* samples = music.samples();
    for (int32_t i = 0; i < got; ++i) {
        // Volume is a percentage, truncated toward zero: at level 50 a sample of 1001 becomes 500.
        samples[i] = static_cast<int16_t>(volume * samples[i] / 100.0);
    }
    music.length_bytes = got * 2;
    music.flag = got > 0 ? 1 : 0;
    music.position_ms = music_position_ms_;
    // The position grows by one interval per block that carries music and resets on an empty read;
    // with 20 ms blocks the stamps run 0, 20, 40.
    music_position_ms_ = got > 0 ? music_position_ms_ + interval_ms_ : 0;
}

void VoiceCaptureStream::fill_effect(StampedBlock& effect) {
    // Cleared first, so every early return leaves an empty effect block.
    effect.length_bytes = 0;
    effect.flag = 0;
    effect.position_ms = 0;
    lumo_mutex guard(effect_mutex_);
    if (!effect_)
        return;
    // The resampler is set up on this thread, once per newly loaded clip.
    if (new_effect_) {
        effect_resampler_.init(sample_rate_hz_, effect_->sample_rate_hz(), interval_ms_);
        new_effect_ = false;
    }
    const int32_t chunk_samples = effect_resampler_.input_count();
    // A clip that cannot supply a whole chunk, or a chunk size out of range, ends the effect. A
    // failed conversion below drops only this chunk and keeps the clip.
    if (chunk_samples <= 0 || chunk_samples > kBlockPayloadSamples ||
        !effect_->take_chunk(effect_chunk_.data(), chunk_samples * 2)) {
        effect_.reset();
        return;
    }
    const auto* chunk = reinterpret_cast<const int16_t*>(effect_chunk_.data());
    const int16_t* converted = nullptr;
    int converted_count = 0;
    if (!effect_resampler_.process(chunk, chunk_samples, &converted, &converted_count) ||
        converted_count > kBlockPayloadSamples) {
        return;
    }
    std::memcpy(effect.payload, converted, converted_count * sizeof(int16_t));
    effect.length_bytes = converted_count * 2;
    effect.flag = 1;
}

void VoiceCaptureStream::feed_effect_output(const StampedBlock& effect) {
    const bool flag = effect.flag != 0;
    // Pushes while the effect plays, plus the first empty block after it ends.
    if (effect_detach_ && (flag || previous_effect_flag_))
        effect_output_.push(effect);
    previous_effect_flag_ = flag;
}

bool VoiceCaptureStream::play_music(const std::string& path) {
    lumo_mutex guard(decoder_mutex_);
    debug_info("music file : %s", path.c_str());
    if (decoder_.is_open())
        decoder_.close();
    // A file that fails prepare leaves the decoder open but not started, and still returns true.
    if (!decoder_.open())
        return false;
    if (decoder_.prepare(path, sample_rate_hz_, interval_ms_))
        decoder_.start();
    return true;
}

void VoiceCaptureStream::stop_music() {
    lumo_mutex guard(decoder_mutex_);
    if (decoder_.is_open())
        decoder_.close();
}

int VoiceCaptureStream::music_duration_ms() {
    lumo_mutex guard(decoder_mutex_);
    return decoder_.duration_ms();
}

void VoiceCaptureStream::play_effect(const std::string& path) {
    // The clip is loaded before the lock is taken, so file reading does not stall fill_effect on
    // the capture thread.
    auto clip = std::make_unique<EffectClip>(EffectClip::load(path));
    lumo_mutex guard(effect_mutex_);
    effect_ = std::move(clip);
    new_effect_ = true;
}

int VoiceCaptureStream::stop_effect() {
    lumo_mutex guard(effect_mutex_);
    if (!effect_)
        return -1;
    effect_.reset();
    new_effect_ = false;
    return 0;
}

}  // namespace MFX::Audio
