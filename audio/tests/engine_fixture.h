// An engine object for the tests, configured as the media controller does, on the WAV-file
// microphone or the silent device.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumo_engine_device.h"
#include "lumo_sound_capture.h"
#include "mfx_audio_stream.h"

namespace audio_test {

constexpr int kRateHz = 44100;
constexpr int kIntervalMs = 20;
constexpr int kBlockSamples = 882;
constexpr int kBlockBytes = 1764;

class Engine {
public:
    Engine() : stream_(mfx_audio_stream_create()) {}
    ~Engine() { mfx_audio_stream_destroy(stream_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    mfx_audio_stream* get() const { return stream_; }

    // The index of the device with this name, -1 when it is not listed.
    int device_index(const std::string& name) const {
        return lumo_test::engine_device_index(stream_, name);
    }

    // The media controller's settings (encode type 1: AAC-LC) on the named device.
    void configure(const std::string& device_name, int channels = 1) const {
        lumo_test::configure_engine_voice(stream_, device_name, kRateHz, channels);
    }

    // Opens on the WAV microphone playing `mic_file`.
    int open_on_wav_microphone(const std::string& mic_file) const {
        lumo_sound_set_mic_file(mic_file);
        configure("WAV File Microphone");
        return mfx_audio_stream_open(stream_);
    }

    int open_on_silence() const {
        configure("Silent Microphone");
        return mfx_audio_stream_open(stream_);
    }

private:
    mfx_audio_stream* stream_;
};

// A PCM block taken from one of the engine's outputs.
struct Pulled {
    std::vector<int16_t> samples;
    int flag = 0;
    uint32_t position_ms = 0;
};

inline std::vector<int16_t> to_samples(const uint8_t* bytes, int length) {
    const auto* samples = reinterpret_cast<const int16_t*>(bytes);
    return {samples, samples + length / 2};
}

}  // namespace audio_test
