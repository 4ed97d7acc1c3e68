// The first pipeline thread ("cap-stream"): joins every voice block with the music samples and
// one sound-effect chunk of the same interval into a CaptureFrame.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "effect_clip.h"
#include "lame_mp3_file_dec.h"
#include "linear_resampler.h"
#include "mfx_block_queue.h"
#include "mfx_blocks.h"
#include "mfx_frame.h"
#include "sample_ring.h"
#include "voice_capture.h"

namespace MFX::Audio {

// The music ring's writer threshold: the decoder runs ahead by up to this many samples.
constexpr int32_t kMusicRingWriterThreshold = 0x12000;

class VoiceCaptureStream : public MFX::Stream {
public:
    VoiceCaptureStream(VoiceCapture& capture, BlockQueue<CaptureFrame>& raw_frames,
                       BlockQueue<StampedBlock>& music_output,
                       BlockQueue<StampedBlock>& effect_output);
    ~VoiceCaptureStream() override;

    // Engine rate and interval for the frames, the music decoder and the effect conversion; set
    // by the engine's open before start.
    void configure(int sample_rate_hz, int interval_ms);

    // Stops the capture device, then the thread, then the device's buffer.
    void stop() override;
    int run() override;

    // Music (API threads). play_music: false only when the decoder handle cannot be created; a
    // file that cannot be prepared plays nothing. Logs "music file : %s".
    bool play_music(const std::string& path);
    void stop_music();
    // Duration of the file last started; -1 while no decoder handle exists.
    int music_duration_ms();
    void set_music_volume(uint16_t level) { music_volume_ = level; }
    uint16_t music_volume() const { return music_volume_; }

    // Effects (API threads). stop_effect: -1 when none is loaded, else 0.
    void play_effect(const std::string& path);
    int stop_effect();

    void set_music_detach(bool detach) { music_detach_ = detach; }
    bool music_detach() const { return music_detach_; }
    void set_effect_detach(bool detach) { effect_detach_ = detach; }
    bool effect_detach() const { return effect_detach_; }

private:
    void fill_music(StampedBlock& music, int32_t sample_count);
    void fill_effect(StampedBlock& effect);
    void feed_effect_output(const StampedBlock& effect);

    VoiceCapture& capture_;
    BlockQueue<CaptureFrame>& raw_frames_;
    BlockQueue<StampedBlock>& effect_output_;
    // Written by the engine's open, read by the capture thread and by play_music.
    std::atomic<int> sample_rate_hz_{0};
    std::atomic<int> interval_ms_{0};

    lumo_thread_mutex decoder_mutex_;
    SampleRing music_ring_;
    LAMEMP3FileDec decoder_;
    std::atomic<uint16_t> music_volume_{100};
    uint32_t music_position_ms_ = 0;

    lumo_thread_mutex effect_mutex_;
    std::unique_ptr<EffectClip> effect_;
    bool new_effect_ = false;
    LinearResampler effect_resampler_;
    std::vector<uint8_t> effect_chunk_;
    bool previous_effect_flag_ = false;

    std::atomic<bool> music_detach_{false};
    std::atomic<bool> effect_detach_{false};
    CaptureFrame frame_;
};

}  // namespace MFX::Audio
