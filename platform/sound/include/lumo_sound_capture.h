// Sound capture devices: ALSA capture PCMs, a WAV-file microphone and a silent device.
//
// A capture buffer is a ring of `segment_count` segments of `segment_bytes` each. A device thread
// ("snd-capture") writes the ring one segment at a time and signals the caller's event after every
// complete segment, so the consumer wakes once per segment and copies out what lies before the
// capture position. ALSA periods stand in for the notification positions; the WAV-file and silent
// devices are paced by a monotonic clock, one segment per segment duration.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumo_thread.h"

// 16-bit interleaved PCM.
struct lumo_sound_format {
    int sample_rate_hz = 44100;
    int channels = 1;
    int bytes_per_frame() const { return channels * 2; }
};

enum class lumo_capture_kind { alsa, wav_file, silent };

// One entry of the capture device list.
struct lumo_capture_device_info {
    lumo_capture_kind kind = lumo_capture_kind::silent;
    std::string name;      // display name
    std::string alsa_pcm;  // ALSA PCM name ("plughw:0,0"); empty for the other kinds
    int alsa_card = -1;    // ALSA card number (its mixer carries the capture volume), else -1
};

// The capture devices in list order: the ALSA capture PCMs of every card, then the WAV-file
// microphone ("WAV File Microphone") and the silent device ("Silent Microphone"). Logs
// "no ALSA capture device" when there is no card. Thread-safe.
std::vector<lumo_capture_device_info> lumo_sound_list_capture_devices();

// The WAV file the WAV-file microphone plays: the path set here, else the environment variable
// LUMO_MIC_FILE, else empty. Thread-safe; applies to the next open of that device.
void lumo_sound_set_mic_file(const std::string& path);
std::string lumo_sound_mic_file();

class lumo_capture_source;

// A looping capture buffer on one device. Created stopped.
class lumo_capture_buffer {
public:
    // Opens the device for `format`. `segment_done` (owned by the caller, outliving the buffer) is
    // set after each written segment. Null, with a log line, when the device cannot be opened.
    static std::unique_ptr<lumo_capture_buffer> create(const lumo_capture_device_info& device,
                                                       const lumo_sound_format& format,
                                                       uint32_t segment_bytes,
                                                       uint32_t segment_count,
                                                       lumo_event* segment_done);
    ~lumo_capture_buffer();
    lumo_capture_buffer(const lumo_capture_buffer&) = delete;
    lumo_capture_buffer& operator=(const lumo_capture_buffer&) = delete;

    // Starts the device thread (capturing into the ring from offset 0). True when running.
    bool start();
    // Stops the device thread; the ring keeps its content. Safe when not running.
    void stop();
    bool is_running() const { return running_; }

    uint32_t buffer_bytes() const { return static_cast<uint32_t>(ring_.size()); }
    // Offset up to which the ring holds complete captured data (a multiple of segment_bytes,
    // below buffer_bytes). Any thread.
    uint32_t capture_position() const { return capture_position_; }
    // Segments written since the buffer was created; a reader that counts what it took sees
    // how far behind it is, even a whole turn of the ring. Any thread.
    uint64_t segments_written() const { return segments_written_; }
    // Copies `bytes` from the ring at `offset`, wrapping at the end. Any thread.
    void read(uint32_t offset, uint8_t* destination, uint32_t bytes) const;

private:
    lumo_capture_buffer(std::unique_ptr<lumo_capture_source> source,
                        const lumo_sound_format& format, uint32_t segment_bytes,
                        uint32_t segment_count, lumo_event* segment_done);
    friend std::unique_ptr<lumo_capture_buffer> make_capture_buffer_on_source(
        std::unique_ptr<lumo_capture_source> source, const lumo_sound_format& format,
        uint32_t segment_bytes, uint32_t segment_count, lumo_event* segment_done);
    class worker;

    std::unique_ptr<lumo_capture_source> source_;
    lumo_sound_format format_;
    uint32_t segment_bytes_;
    std::vector<uint8_t> ring_;
    lumo_event* segment_done_;
    std::atomic<uint32_t> capture_position_{0};
    std::atomic<uint64_t> segments_written_{0};
    std::atomic<bool> running_{false};
    std::unique_ptr<worker> worker_;
};
