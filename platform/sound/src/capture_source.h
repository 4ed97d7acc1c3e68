// Producers of captured PCM behind lumo_capture_buffer (internal).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lumo_sound_capture.h"

// Delivers captured PCM one segment at a time. Called on the buffer's device thread only.
class lumo_capture_source {
public:
    virtual ~lumo_capture_source() = default;
    // True when read_segment blocks for real time itself (a sound card); false when the caller
    // paces it with its clock.
    virtual bool paced_by_device() const = 0;
    // Prepares the device for capturing; false (logged) on failure.
    virtual bool start() { return true; }
    virtual void stop() {}
    // Fills `bytes` bytes. A device source returns early (false) when keep_running is cleared.
    // False, with a log line, when the device failed.
    virtual bool read_segment(uint8_t* destination, uint32_t bytes,
                              const std::atomic<bool>& keep_running) = 0;
};

// An ALSA capture PCM with one period per segment. Null, logged, when it cannot be opened.
std::unique_ptr<lumo_capture_source> make_alsa_capture_source(const std::string& pcm_name,
                                                              const lumo_sound_format& format,
                                                              uint32_t segment_bytes);
// The WAV-file microphone, converted to `format` and looped. Null, logged, when the file is
// missing or is not 16-bit PCM WAV.
std::unique_ptr<lumo_capture_source> make_wav_file_capture_source(const std::string& path,
                                                                  const lumo_sound_format& format);
// Digital silence.
std::unique_ptr<lumo_capture_source> make_silent_capture_source();

// A capture buffer on `source` (checked arguments, logged); what create() does once it has opened
// the device's source.
std::unique_ptr<lumo_capture_buffer> make_capture_buffer_on_source(
    std::unique_ptr<lumo_capture_source> source, const lumo_sound_format& format,
    uint32_t segment_bytes, uint32_t segment_count, lumo_event* segment_done);
