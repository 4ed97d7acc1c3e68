// Consumers of played PCM behind lumo_playback_buffer (internal).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lumo_sound_capture.h"

// Takes played PCM one segment at a time, on the buffer's device thread.
class lumo_playback_sink {
public:
    virtual ~lumo_playback_sink() = default;
    // True when write_segment blocks for real time itself (a sound card).
    virtual bool paced_by_device() const = 0;
    virtual bool start() { return true; }
    virtual void stop() {}
    // Plays `bytes` bytes; false, logged, when the device failed (or keep_running was cleared).
    virtual bool write_segment(const uint8_t* data, uint32_t bytes,
                               const std::atomic<bool>& keep_running) = 0;
};

// An ALSA playback PCM. Null, logged, when it cannot be opened.
std::unique_ptr<lumo_playback_sink> make_alsa_playback_sink(const std::string& pcm_name,
                                                            const lumo_sound_format& format,
                                                            uint32_t segment_bytes);
// Discards what it is given.
std::unique_ptr<lumo_playback_sink> make_null_playback_sink();
