// The exported functions of the audio engine.
#include "mfx_audio_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "audio_device_registry.h"
#include "audio_engine.h"
#include "lumo_log.h"

using MFX::BlockQueue;
using MFX::PcmBlock;
using MFX::StampedBlock;

namespace MFX::Audio {

// Milliseconds on the steady clock since its epoch, truncated to 32 bits, so the value wraps about
// every 49.7 days.
uint32_t system_tick_ms() {
    const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count());
}

}  // namespace MFX::Audio

namespace {

// Takes one block of `queue` into `last` as every wait_one_ call does: 0, or -2 on time-out, an
// emptied queue or a buffer smaller than the block.
template <typename Block>
int take_block(BlockQueue<Block>& queue, Block& last, const int* length, int timeout_ms) {
    // A time-out of zero or less waits without limit.
    const uint32_t timeout = timeout_ms > 0 ? static_cast<uint32_t>(timeout_ms) : LUMO_INFINITE;
    if (!queue.wait(timeout) || !queue.pop(last))
        return -2;
    // By this point the block has already been popped into last. A buffer that is too small
    // therefore gets -2, and that block is not offered to a later call.
    return *length < last.length_bytes ? -2 : 0;
}

// Copies a taken block's payload out and writes its length.
template <typename Block>
void copy_out(const Block& block, uint8_t* buffer, int* length) {
    // The caller must already have checked that *length is at least the block's length_bytes;
    // take_block does this check.
    std::memcpy(buffer, block.payload, block.length_bytes);
    *length = block.length_bytes;
}

}  // namespace

mfx_audio_stream::mfx_audio_stream() {
    // Refreshes the device list so that the line-in lookups in open can find the configured device
    // id.
    MFX::Audio::AudioDeviceRegistry::instance().refresh();
}

mfx_audio_stream::~mfx_audio_stream() {
    // Music playback is stopped after the pipeline is closed, because close itself does not stop
    // it.
    close();
    capture_stream.stop_music();
}

int mfx_audio_stream::open() {
    // Every setter only stores its field, so new values take effect at this snapshot, on the next
    // open.
    capture_parameters = {line_in_device_id, channels, sample_rate_hz, bits_per_sample,
                          interval_ms};
    // The return codes tell the failing stage apart: -2 for capture setup or open, -11 for the
    // line-in volume and -4 for the AAC coder.
    if (!capture.setup(capture_parameters) || !capture.open())
        return -2;
    volume_in.set_device_id(line_in_device_id);
    if (!volume_in.open())
        return -11;
    aac_coder.configure({encode_type, transport_type, sample_rate_hz, channels, encode_bit_rate,
                         strip_adts_header});
    if (!aac_coder.open())
        return -4;
    // Blocks left from before a close belong to the previous configuration.
    for (auto* queue : {&effect_output, &mixed_voice_output, &aac_output})
        queue->clear();
    // voice_output is cleared on its own, outside the loop, since the initializer list holds
    // pointers of a single queue type. music_output is not cleared here; stop_music clears it.
    voice_output.clear();
    preprocess_stream.init(interval_ms, sample_rate_hz);
    mixed_stream.init();
    capture_stream.configure(sample_rate_hz, interval_ms);
    // The streams start in the reverse of the order close stops them in. capture_stream is
    // therefore started last and stopped first.
    aac_stream.start();
    mixed_stream.start();
    preprocess_stream.start();
    capture_stream.start();
    return 0;
}

void mfx_audio_stream::close() {
    // Stages are stopped before the coder, the volume control and the capture device they use are
    // closed.
    capture_stream.stop();
    preprocess_stream.stop();
    mixed_stream.stop();
    aac_stream.stop();
    aac_coder.close();
    volume_in.close();
    capture.close();
}

extern "C" {

mfx_audio_stream* mfx_audio_stream_create(void) {
    // Returns null instead of throwing when allocation fails.
    return new (std::nothrow) mfx_audio_stream();
}

void mfx_audio_stream_destroy(mfx_audio_stream* stream) {
    delete stream;
}

int mfx_audio_stream_open(mfx_audio_stream* stream) {
    return stream ? stream->open() : -1;
}

int mfx_audio_stream_close(mfx_audio_stream* stream) {
    if (!stream)
        return -1;
    stream->close();
    return 0;
}

int mfx_audio_stream_get_line_in_dev_counts(mfx_audio_stream* stream) {
    if (!stream)
        return -1;
    auto& registry = MFX::Audio::AudioDeviceRegistry::instance();
    registry.refresh();
    // Takes a snapshot of the names into the stream. get_line_in_dev_name indexes this snapshot,
    // so the count call must come first and again after devices change.
    stream->line_in_names = registry.names();
    return static_cast<int>(stream->line_in_names.size());
}

int mfx_audio_stream_get_line_in_dev_name(mfx_audio_stream* stream, int index, char* buffer,
                                          int* length) {
    if (!stream || !buffer || !length)
        return -1;
    if (index < 0 || index >= static_cast<int>(stream->line_in_names.size()))
        return -2;
    const std::string& name = stream->line_in_names[index];
    // Copies the name and its terminator when the buffer allows it. For example, a 3-character
    // name with *length 10 copies 4 bytes. A smaller *length caps the copy at that many bytes, and
    // a negative one copies 0.
    const int copied = std::clamp(*length, 0, static_cast<int>(name.size()) + 1);
    std::memcpy(buffer, name.c_str(), copied);
    *length = copied;
    return 0;
}

#define LUMO_AUDIO_SETTER(function, field)              \
    int function(mfx_audio_stream* stream, int value) { \
        if (!stream)                                    \
            return -1;                                  \
        stream->field = value;                          \
        return 0;                                       \
    }
// Each generated setter returns -1 for a null stream and 0 otherwise, and does no range check.
LUMO_AUDIO_SETTER(mfx_audio_stream_set_line_in_dev_id, line_in_device_id)
LUMO_AUDIO_SETTER(mfx_audio_stream_set_sample_rate, sample_rate_hz)
LUMO_AUDIO_SETTER(mfx_audio_stream_set_sample_interval, interval_ms)
LUMO_AUDIO_SETTER(mfx_audio_stream_set_channels, channels)
LUMO_AUDIO_SETTER(mfx_audio_stream_set_encode_bit_rate, encode_bit_rate)
#undef LUMO_AUDIO_SETTER

int mfx_audio_stream_set_encode_type(mfx_audio_stream* stream, int type) {
    if (!stream)
        return -1;
    // The caller's type is stored plus one, so type 0 is passed to the coder as 1 at the next
    // open.
    stream->encode_type = type + 1;
    return 0;
}

void mfx_audio_stream_get_encode_audio_specific_config(mfx_audio_stream* stream, uint8_t* buffer,
                                                       int* length) {
    if (!length)
        return;
    *length = 0;
    // *length was zeroed first, so every early exit, including the null-buffer case below, reports
    // 0 bytes.
    if (!stream || !stream->aac_coder.is_open()) {
        debug_info("aac open failed.\n");
        return;
    }
    const auto& config = stream->aac_coder.audio_specific_config();
    // The buffer is written without a size check, so it must hold the whole configuration.
    if (!buffer)
        return;
    std::copy(config.begin(), config.end(), buffer);
    *length = static_cast<int>(config.size());
}

int mfx_audio_stream_get_sample_output_buffer_bytes(mfx_audio_stream* stream) {
    // These buffer-size queries return 0 until the capture device or the coder is open.
    return stream && stream->capture.is_open() ? stream->capture.block_bytes() : 0;
}

int mfx_audio_stream_get_encode_output_buffer_bytes(mfx_audio_stream* stream) {
    return stream && stream->aac_coder.is_open() ? stream->aac_coder.max_output_bytes() : 0;
}

double mfx_audio_stream_get_encode_output_buffer_times(mfx_audio_stream* stream) {
    return stream && stream->aac_coder.is_open() ? stream->aac_coder.frame_duration_ms() : 0.0;
}

// A flag stored in one of the engine's parts, written and read through a pair of calls.
#define LUMO_AUDIO_FLAG(name, setter, getter)                           \
    int mfx_audio_stream_set_##name(mfx_audio_stream* stream, int v) {  \
        if (!stream)                                                    \
            return -1;                                                  \
        stream->setter(v != 0);                                         \
        return 0;                                                       \
    }                                                                   \
    int mfx_audio_stream_get_##name(mfx_audio_stream* stream, int* v) { \
        if (!stream)                                                    \
            return -1;                                                  \
        if (v)                                                          \
            *v = stream->getter() ? 1 : 0;                              \
        return 0;                                                       \
    }
// Each pair maps a nonzero int to true. The getter writes 1 or 0 only when v is non-null, and
// returns 0 either way.
LUMO_AUDIO_FLAG(aac_stream_output_enable, aac_stream.set_output_enable, aac_stream.output_enable)
LUMO_AUDIO_FLAG(echo_cancellation_enable, mixed_stream.set_echo_cancellation,
                mixed_stream.echo_cancellation)
LUMO_AUDIO_FLAG(noise_reduction_enable, preprocess_stream.set_noise_reduction,
                preprocess_stream.noise_reduction)
LUMO_AUDIO_FLAG(music_stream_detach, capture_stream.set_music_detach, capture_stream.music_detach)
LUMO_AUDIO_FLAG(effect_stream_detach, capture_stream.set_effect_detach,
                capture_stream.effect_detach)
LUMO_AUDIO_FLAG(voice_stream_detach, preprocess_stream.set_voice_detach,
                preprocess_stream.voice_detach)
LUMO_AUDIO_FLAG(mixed_voice_stream_detach, mixed_stream.set_mixed_voice_detach,
                mixed_stream.mixed_voice_detach)
#undef LUMO_AUDIO_FLAG

int mfx_audio_stream_set_voice_volume(mfx_audio_stream* stream, int level) {
    if (!stream)
        return -1;
    // The level reaches voice_volume_value as unsigned, where 0 selects the minimum and 100 or
    // more the maximum.
    stream->volume_in.set_volume(static_cast<unsigned>(level));
    return 0;
}

int mfx_audio_stream_set_voice_volume_scale(mfx_audio_stream* stream, float scale) {
    if (!stream)
        return -1;
    stream->volume_in.set_scale(scale);
    return 0;
}

int mfx_audio_stream_set_music_cache_num(mfx_audio_stream* stream, int count) {
    if (!stream)
        return -1;
    // The count is narrowed to 16 bits, so for example 65537 is stored as 1.
    stream->preprocess_stream.set_music_cache(static_cast<uint16_t>(count));
    return 0;
}

int mfx_audio_stream_get_music_cache_num(mfx_audio_stream* stream, uint16_t* count) {
    if (!stream)
        return -1;
    if (count)
        *count = stream->preprocess_stream.music_cache();
    return 0;
}

int mfx_audio_stream_wait_one_voice_stream(mfx_audio_stream* stream, uint8_t* buffer, int* length,
                                           int timeout_ms) {
    if (!stream || !buffer || !length)
        return -1;
    // *length is in/out: the buffer capacity on entry and the bytes copied on success.
    const int result = take_block(stream->voice_output, stream->last_voice, length, timeout_ms);
    if (result == 0)
        copy_out(stream->last_voice, buffer, length);
    return result;
}

int mfx_audio_stream_wait_one_music_stream(mfx_audio_stream* stream, uint8_t* buffer, int* length,
                                           int* has_music, uint32_t* position_ms, int timeout_ms) {
    if (!stream || !buffer || !length)
        return -1;
    // has_music and position_ms are optional and come from the same block as the audio.
    const int result = take_block(stream->music_output, stream->last_music, length, timeout_ms);
    if (result != 0)
        return result;
    copy_out(stream->last_music, buffer, length);
    if (has_music)
        *has_music = static_cast<int>(stream->last_music.flag);
    if (position_ms)
        *position_ms = stream->last_music.position_ms;
    return 0;
}

int mfx_audio_stream_wait_one_effect_stream(mfx_audio_stream* stream, uint8_t* buffer, int* length,
                                            int* has_effect, int timeout_ms) {
    if (!stream || !buffer || !length)
        return -1;
    const int result = take_block(stream->effect_output, stream->last_effect, length, timeout_ms);
    if (result != 0)
        return result;
    // When the flag is zero, the payload is not copied, but *length still reports the block's
    // length.
    if (stream->last_effect.flag != 0) {
        copy_out(stream->last_effect, buffer, length);
    } else {
        *length = stream->last_effect.length_bytes;
    }
    if (has_effect)
        *has_effect = static_cast<int>(stream->last_effect.flag);
    return 0;
}

int mfx_audio_stream_wait_one_mixed_voice_stream(mfx_audio_stream* stream, uint8_t* buffer,
                                                 int* length, int* has_music,
                                                 uint32_t* music_position_ms, int timeout_ms) {
    if (!stream || !buffer || !length)
        return -1;
    const int result =
        take_block(stream->mixed_voice_output, stream->last_mixed_voice, length, timeout_ms);
    if (result != 0)
        return result;
    copy_out(stream->last_mixed_voice, buffer, length);
    if (has_music)
        *has_music = static_cast<int>(stream->last_mixed_voice.flag);
    if (music_position_ms)
        *music_position_ms = stream->last_mixed_voice.position_ms;
    return 0;
}

int mfx_audio_stream_wait_one_aac_stream(mfx_audio_stream* stream, uint8_t* buffer, int* length,
                                         int* timestamp_ms, int* has_music,
                                         uint32_t* music_position_ms, int timeout_ms) {
    if (!stream || !buffer || !length)
        return -1;
    const int result = take_block(stream->aac_output, stream->last_aac, length, timeout_ms);
    if (result != 0)
        return result;
    // The stamp is taken from the AAC clock using the current tick and the coder's frame duration.
    // It is read only after a block has actually been taken.
    const uint32_t stamp =
        stream->aac_clock.next(MFX::Audio::system_tick_ms(), stream->aac_coder.frame_duration_ms());
    copy_out(stream->last_aac, buffer, length);
    if (timestamp_ms)
        *timestamp_ms = static_cast<int>(stamp);
    if (has_music)
        *has_music = static_cast<int>(stream->last_aac.flag);
    if (music_position_ms)
        *music_position_ms = stream->last_aac.position_ms;
    return 0;
}

int mfx_audio_stream_play_music(mfx_audio_stream* stream, const char* path) {
    if (!stream || !path)
        return -1;
    // A failed start returns -2.
    return stream->capture_stream.play_music(path) ? 0 : -2;
}

int mfx_audio_stream_stop_music(mfx_audio_stream* stream) {
    if (!stream)
        return 1;
    stream->capture_stream.stop_music();
    // Clearing drops the blocks already produced from the stopped track, so the next wait returns
    // only new music.
    stream->music_output.clear();
    return 0;
}

int mfx_audio_stream_set_music_volume(mfx_audio_stream* stream, unsigned int level) {
    if (!stream)
        return 1;
    // Levels above 100 are capped at 100 before narrowing to 16 bits.
    stream->capture_stream.set_music_volume(static_cast<uint16_t>(std::min(level, 100u)));
    return 0;
}

int mfx_audio_stream_get_music_volume(mfx_audio_stream* stream, int* level) {
    if (!stream)
        return 1;
    if (level)
        *level = stream->capture_stream.music_volume();
    return 0;
}

int mfx_audio_stream_get_music_duration(mfx_audio_stream* stream) {
    return stream ? stream->capture_stream.music_duration_ms() : -1;
}

int mfx_audio_stream_get_music_file_duration(const char* path) {
    if (!path)
        return -1;
    return MFX::Audio::LAMEMP3FileDec::file_duration_ms(path);
}

int mfx_audio_stream_play_effect(mfx_audio_stream* stream, const char* path) {
    if (!stream || !path)
        return 1;
    // The result of play_effect is not checked, so a non-null call always returns 0.
    stream->capture_stream.play_effect(path);
    return 0;
}

int mfx_audio_stream_stop_effect(mfx_audio_stream* stream) {
    if (!stream)
        return 1;
    // The capture stream's result is returned as is, unlike the other music and effect calls,
    // which return 0 on success.
    return stream->capture_stream.stop_effect();
}

}  // extern "C"
