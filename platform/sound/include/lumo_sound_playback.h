// Looping playback buffer: ALSA playback or the null device paced by our own clock.
//
// The buffer is a ring of `segment_count` segments of `segment_bytes` each. After start() a device
// thread ("snd-play") plays the ring from offset 0, segment after segment, in a loop, and sets the
// caller's event each time it has consumed one segment: the writer then refills that segment
// (the one just before play_position()). The null device consumes one segment per segment
// duration of real time, so a machine without a sound card plays at the right pace.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumo_sound_capture.h"
#include "lumo_thread.h"

class lumo_playback_sink;

class lumo_playback_buffer {
public:
    // Opens the ALSA PCM `alsa_pcm` (for example "default"); an empty name opens the null
    // device. Null, with a log line, when the ALSA device cannot be opened or the arguments are
    // invalid. `segment_consumed` is owned by the caller and outlives the buffer.
    static std::unique_ptr<lumo_playback_buffer> create(const std::string& alsa_pcm,
                                                        const lumo_sound_format& format,
                                                        uint32_t segment_bytes,
                                                        uint32_t segment_count,
                                                        lumo_event* segment_consumed);
    // ALSA "default", else (logged "no playback device, using the null device") the null device.
    static std::unique_ptr<lumo_playback_buffer> create_default(const lumo_sound_format& format,
                                                                uint32_t segment_bytes,
                                                                uint32_t segment_count,
                                                                lumo_event* segment_consumed);
    // The device the presenter's setting names: $LUMO_PLAYBACK_DEVICE is an ALSA PCM, "null"
    // (the null device) or "none" (no device: null without a log line); unset: create_default.
    static std::unique_ptr<lumo_playback_buffer> create_from_setting(
        const lumo_sound_format& format, uint32_t segment_bytes, uint32_t segment_count,
        lumo_event* segment_consumed);
    ~lumo_playback_buffer();
    lumo_playback_buffer(const lumo_playback_buffer&) = delete;
    lumo_playback_buffer& operator=(const lumo_playback_buffer&) = delete;

    // Copies `bytes` into the ring at `offset`, wrapping at the end. The writer's thread; write
    // only segments that are not being played.
    void write(uint32_t offset, const uint8_t* data, uint32_t bytes);
    // Starts looped playback at offset 0. True when running.
    bool start();
    // Stops playback and waits for the device thread. Safe when not running.
    void stop();
    bool is_running() const { return running_; }
    bool is_null_device() const { return null_device_; }

    uint32_t buffer_bytes() const { return static_cast<uint32_t>(ring_.size()); }
    uint32_t segment_bytes() const { return segment_bytes_; }
    // Offset of the segment being played (a multiple of segment_bytes). Any thread.
    uint32_t play_position() const { return play_position_; }

private:
    lumo_playback_buffer(std::unique_ptr<lumo_playback_sink> sink, bool null_device,
                         const lumo_sound_format& format, uint32_t segment_bytes,
                         uint32_t segment_count, lumo_event* segment_consumed);
    class worker;

    std::unique_ptr<lumo_playback_sink> sink_;
    bool null_device_;
    lumo_sound_format format_;
    uint32_t segment_bytes_;
    std::vector<uint8_t> ring_;
    lumo_event* segment_consumed_;
    std::atomic<uint32_t> play_position_{0};
    std::atomic<bool> running_{false};
    std::unique_ptr<worker> worker_;
};

// The names of the playback devices a presenter can pick: the description of every ALSA
// playback PCM the configuration announces (first line of its description, else its name),
// then "Null Output". Any thread.
std::vector<std::string> lumo_sound_list_playback_devices();
