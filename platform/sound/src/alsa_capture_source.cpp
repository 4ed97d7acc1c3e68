/*
 * Backs a capture source with an ALSA PCM. make_alsa_capture_source opens the PCM non-blocking,
 * sets 16-bit little-endian interleaved frames at the requested rate and channels with a latency
 * of four segments, and wraps it in alsa_capture_source. The caller then uses start, repeated
 * read_segment calls and stop. read_segment returns only with a full segment, or false, and
 * rechecks keep_running between waits of at most kWaitSliceMs.
 */
#include <alsa/asoundlib.h>

#include "alsa_log.h"
#include "capture_source.h"
#include "lumo_log.h"

namespace {

constexpr int kWaitSliceMs = 200;

// An ALSA capture PCM opened non-blocking: reads wait in slices so that a stop is seen soon.
class alsa_capture_source : public lumo_capture_source {
public:
    alsa_capture_source(snd_pcm_t* pcm, int frame_bytes) : pcm_(pcm), frame_bytes_(frame_bytes) {}
    ~alsa_capture_source() override { snd_pcm_close(pcm_); }

    bool paced_by_device() const override { return true; }

    bool start() override {
        // If prepare fails, start is not tried and result still holds prepare's error for the log.
        int result = snd_pcm_prepare(pcm_);
        if (result < 0 || (result = snd_pcm_start(pcm_)) < 0) {
            debug_info("ALSA capture start failed: %s", snd_strerror(result));
            return false;
        }
        return true;
    }

    void stop() override { snd_pcm_drop(pcm_); }

    bool read_segment(uint8_t* destination, uint32_t bytes,
                      const std::atomic<bool>& keep_running) override {
        // Bytes become frames, and any remainder under one frame is ignored; for example, 1764
        // bytes at 4 bytes per frame is 441 frames.
        snd_pcm_uframes_t remaining = bytes / frame_bytes_;
        while (remaining > 0) {
            if (!keep_running)
                return false;
            // A return of 0 is a timeout; looping back rechecks keep_running before waiting again.
            if (snd_pcm_wait(pcm_, kWaitSliceMs) == 0)
                continue;
            snd_pcm_sframes_t got = snd_pcm_readi(pcm_, destination, remaining);
            if (got == -EAGAIN)
                continue;
            // snd_pcm_recover re-prepares after an overrun or suspend and returns 0, so the loop
            // retries without advancing; only an unrecoverable error ends the read.
            if (got < 0 && (got = snd_pcm_recover(pcm_, static_cast<int>(got), 1)) < 0) {
                debug_info("ALSA capture read failed: %s", snd_strerror(static_cast<int>(got)));
                return false;
            }
            // Reads may be partial, so both the destination and the count advance by the frames
            // actually read.
            destination += got * frame_bytes_;
            remaining -= got;
        }
        return true;
    }

private:
    snd_pcm_t* pcm_;
    int frame_bytes_;
};

}  // namespace

std::unique_ptr<lumo_capture_source> make_alsa_capture_source(const std::string& pcm_name,
                                                              const lumo_sound_format& format,
                                                              uint32_t segment_bytes) {
    route_alsa_errors_to_log();
    snd_pcm_t* pcm = nullptr;
    int result = snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (result < 0) {
        debug_info("ALSA capture open %s failed: %s", pcm_name.c_str(), snd_strerror(result));
        return nullptr;
    }
    // This is the segment duration in microseconds: 8820 bytes at 44100 Hz mono (88200 bytes/s) is
    // 100000 µs. The 64-bit product avoids overflow, and the latency passed on is four of these.
    const uint32_t segment_us = static_cast<uint32_t>(
        uint64_t{segment_bytes} * 1000000 / (format.sample_rate_hz * format.bytes_per_frame()));
    result = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                format.channels, format.sample_rate_hz, 1, segment_us * 4);
    if (result < 0) {
        debug_info("ALSA capture format on %s failed: %s", pcm_name.c_str(), snd_strerror(result));
        // Nothing owns the PCM yet, so it must be closed here.
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<alsa_capture_source>(pcm, format.bytes_per_frame());
}
