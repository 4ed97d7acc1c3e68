/*
 * Implements the two playback sinks. The ALSA sink opens its PCM non-blocking, writes in frames
 * and is paced by the card; the null sink discards data and leaves pacing to the buffer's clock.
 * make_alsa_playback_sink sets interleaved S16_LE at the requested rate and channel count, with a
 * latency of two segments.
 */
#include <alsa/asoundlib.h>

#include "alsa_log.h"
#include "lumo_log.h"
#include "playback_sink.h"

namespace {

// Waits in 200 ms slices, so keep_running is checked again at least that often while the card
// accepts no data.
constexpr int kWaitSliceMs = 200;

class alsa_playback_sink : public lumo_playback_sink {
public:
    alsa_playback_sink(snd_pcm_t* pcm, int frame_bytes) : pcm_(pcm), frame_bytes_(frame_bytes) {}
    ~alsa_playback_sink() override { snd_pcm_close(pcm_); }

    bool paced_by_device() const override { return true; }

    bool start() override {
        const int result = snd_pcm_prepare(pcm_);
        if (result < 0)
            debug_info("ALSA playback start failed: %s", snd_strerror(result));
        return result >= 0;
    }

    void stop() override { snd_pcm_drop(pcm_); }

    bool write_segment(const uint8_t* data, uint32_t bytes,
                       const std::atomic<bool>& keep_running) override {
        // Counts in frames: 1920 bytes with 4-byte frames is 480 frames.
        snd_pcm_uframes_t remaining = bytes / frame_bytes_;
        while (remaining > 0) {
            if (!keep_running)
                return false;
            // A return of 0 is a timeout, so the loop goes back to check keep_running.
            if (snd_pcm_wait(pcm_, kWaitSliceMs) == 0)
                continue;
            snd_pcm_sframes_t done = snd_pcm_writei(pcm_, data, remaining);
            // The non-blocking PCM had no room, so the write is tried again.
            if (done == -EAGAIN)
                continue;
            // Recovery is attempted on underruns and suspends; a result of 0 writes nothing and
            // loops. Only an error that cannot be recovered fails the segment.
            if (done < 0 && (done = snd_pcm_recover(pcm_, static_cast<int>(done), 1)) < 0) {
                debug_info("ALSA playback write failed: %s", snd_strerror(static_cast<int>(done)));
                return false;
            }
            // A partial write advances by the frames actually written.
            data += done * frame_bytes_;
            remaining -= done;
        }
        return true;
    }

private:
    snd_pcm_t* pcm_;
    int frame_bytes_;
};

class null_playback_sink : public lumo_playback_sink {
public:
    bool paced_by_device() const override { return false; }
    bool write_segment(const uint8_t*, uint32_t, const std::atomic<bool>&) override { return true; }
};

}  // namespace

std::unique_ptr<lumo_playback_sink> make_alsa_playback_sink(const std::string& pcm_name,
                                                            const lumo_sound_format& format,
                                                            uint32_t segment_bytes) {
    route_alsa_errors_to_log();
    snd_pcm_t* pcm = nullptr;
    // Opened non-blocking; the waiting happens in snd_pcm_wait inside write_segment.
    int result = snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (result < 0) {
        debug_info("ALSA playback open %s failed: %s", pcm_name.c_str(), snd_strerror(result));
        return nullptr;
    }
    // Segment duration in µs, e.g. 1920 bytes at 192000 bytes per second is 10000, so the
    // requested latency is 20000 µs. The argument 1 allows ALSA to resample.
    const uint32_t segment_us = static_cast<uint32_t>(
        uint64_t{segment_bytes} * 1000000 / (format.sample_rate_hz * format.bytes_per_frame()));
    result = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                format.channels, format.sample_rate_hz, 1, segment_us * 2);
    if (result < 0) {
        debug_info("ALSA playback format on %s failed: %s", pcm_name.c_str(), snd_strerror(result));
        // Not yet owned by a sink, so it is closed here.
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<alsa_playback_sink>(pcm, format.bytes_per_frame());
}

std::unique_ptr<lumo_playback_sink> make_null_playback_sink() {
    return std::make_unique<null_playback_sink>();
}
