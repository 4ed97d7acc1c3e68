/*
 * Runs the puller thread of one local playback chain. The constructor builds the lumo_sound_play
 * player first and starts the thread only when the player has a device. run() sets the chain's
 * engine output to detached, pre-fills four blocks, starts the player, and then pulls until told
 * to stop or the stream ends. Each block becomes a packet in the player's queue, and an empty
 * packet tells the player the stream has ended. The destructor stops the thread before clearing
 * the detach flag and freeing the player.
 */
#include "lumo_get_pcm.h"

#include <cstdlib>
#include <new>

#include "lumo_log.h"
#include "mfx_audio_stream.h"

lumo_get_pcm::lumo_get_pcm(mfx_audio_stream* stream, int type, lumo_tone_val* tone_sink,
                           lumo_lrc_track* track, lumo_music_step* step_sink)
    : player_(std::make_unique<lumo_sound_play>(stream, type, track, step_sink)),
      stream_(stream),
      tone_sink_(tone_sink),
      type_(type) {
    // Without a device, started_ stays false, so the destructor touches neither the thread nor the
    // detach flag.
    if (!player_->is_initialised()) {
        debug_info("sound_play->init_state err.");
        return;
    }
    started_ = thread_.start(this, "pcm-pull") == 0;
}

lumo_get_pcm::~lumo_get_pcm() {
    if (started_) {
        running_ = false;
        thread_.stop();
        set_detach(0);
    }
    player_.reset();
}

bool lumo_get_pcm::set_detach(int detach) {
    switch (type_) {
        case LUMO_PCM_VOICE:
            return mfx_audio_stream_set_voice_stream_detach(stream_, detach) == 0;
        case LUMO_PCM_MUSIC:
            return mfx_audio_stream_set_music_stream_detach(stream_, detach) == 0;
        case LUMO_PCM_EFFECT:
            return mfx_audio_stream_set_effect_stream_detach(stream_, detach) == 0;
        default:
            return false;
    }
}

int lumo_get_pcm::run() {
    const int block_bytes = mfx_audio_stream_get_sample_output_buffer_bytes(stream_);
    if (!set_detach(1)) {
        debug_info("mfx_audio_stream_set_music_stream_detach 1 error, type %d", type_);
        return 0;
    }
    // The pre-fill gives the player queued data before its first segment. An early end still leads
    // to the player being started.
    for (int i = 0; i < kPrefillBlocks; ++i) {
        if (!pull_one_block(block_bytes))
            break;
    }
    if (!player_->start())
        debug_info("lumo_sound_play::start_play err");
    while (running_) {
        if (!pull_one_block(block_bytes))
            break;
    }
    return 0;
}

// Pulls one block into a packet for the player; false after the end marker or a failed pull.
bool lumo_get_pcm::pull_one_block(int block_bytes) {
    if (block_bytes <= 0)
        return false;
    auto packet = std::make_unique<lumo_voice_packet_t>();
    // The size is rounded up to whole samples, so 3 bytes allocates 2 int16_t.
    packet->samples.reset(new (std::nothrow) int16_t[(block_bytes + 1) / 2]);
    if (!packet->samples) {
        debug_info("new char[%d] error", block_bytes);
        return false;
    }
    int length = block_bytes;
    const int result = wait_block(reinterpret_cast<uint8_t*>(packet->samples.get()), length);
    if (result < 0)
        return false;
    // A zero length is queued as well, as the end marker the player stops on; its samples are
    // freed because it carries none.
    packet->length = length > 0 ? length : 0;
    if (packet->length == 0)
        packet->samples.reset();
    player_->queue_packet(std::move(packet));
    return length > 0;
}

// Waits for one block of this chain's output. Returns -1 when nothing may be queued (a failed
// voice pull); otherwise length is the block's size, 0 for the end of the stream.
int lumo_get_pcm::wait_block(uint8_t* block, int& length) {
    if (type_ == LUMO_PCM_VOICE) {
        if (mfx_audio_stream_wait_one_voice_stream(stream_, block, &length, kPullWaitMs) < 0) {
            debug_info("mfx_audio_stream_wait_one_voice_stream error");
            return -1;
        }
        if (tone_sink_ != nullptr && length >= 2) {
            const int16_t* samples = reinterpret_cast<const int16_t*>(block);
            const int count = length / 2;
            // The tone value is the mean absolute sample: samples 100 and -300 give 400 / 2 = 200.
            // The int64_t sum leaves ample headroom for an int-sized block.
            int64_t sum = 0;
            for (int i = 0; i < count; ++i)
                sum += std::abs(static_cast<int>(samples[i]));
            tone_sink_->on_tone_val(static_cast<uint16_t>(sum / count));
        }
        return 0;
    }
    int has_stream = 0;
    int result;
    if (type_ == LUMO_PCM_MUSIC) {
        uint32_t position_ms = 0;
        result = mfx_audio_stream_wait_one_music_stream(stream_, block, &length, &has_stream,
                                                        &position_ms, kPullWaitMs);
        // A failed or empty music or effect pull becomes length 0, so pull_one_block queues the
        // end marker and the chain ends. A failed voice pull, by contrast, queues nothing.
        if (result != 0 || has_stream == 0) {
            debug_info("mfx_audio_stream_wait_one_music_stream error, has_music:%d, ret = %d",
                       has_stream, result);
            length = 0;
        }
    } else {
        result = mfx_audio_stream_wait_one_effect_stream(stream_, block, &length, &has_stream,
                                                         kPullWaitMs);
        if (result != 0 || has_stream == 0) {
            debug_info("mfx_audio_stream_wait_one_effect_stream error");
            length = 0;
        }
    }
    return 0;
}
