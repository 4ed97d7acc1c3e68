// Test and benchmark helpers: a capture device of the audio engine by its listed name, and an
// engine stream set up for a voice as the media controller sets it up.
#pragma once

#include <string>

#include "mfx_audio_stream.h"

namespace lumo_test {

// The index of the device with this name in the engine's device list, -1 when it is not listed.
inline int engine_device_index(mfx_audio_stream* stream, const std::string& name) {
    const int count = mfx_audio_stream_get_line_in_dev_counts(stream);
    for (int i = 0; i < count; ++i) {
        char buffer[260];
        int length = sizeof buffer;
        if (mfx_audio_stream_get_line_in_dev_name(stream, i, buffer, &length) == 0 &&
            name == buffer) {
            return i;
        }
    }
    return -1;
}

// Sets stream up as the media controller does for a voice on the named device: 20 ms blocks at
// rate_hz, AAC-LC (encode type 1) at 64 kbit/s.
inline void configure_engine_voice(mfx_audio_stream* stream, const std::string& device_name,
                                   int rate_hz, int channels = 1) {
    mfx_audio_stream_set_line_in_dev_id(stream, engine_device_index(stream, device_name));
    mfx_audio_stream_set_sample_rate(stream, rate_hz);
    mfx_audio_stream_set_sample_interval(stream, 20);
    mfx_audio_stream_set_channels(stream, channels);
    mfx_audio_stream_set_encode_type(stream, 1);
    mfx_audio_stream_set_encode_bit_rate(stream, 64000);
}

// A new engine stream set up for a mono voice from the WAV-file microphone, not opened yet; the
// caller destroys it.
inline mfx_audio_stream* wav_voice_stream(int rate_hz) {
    mfx_audio_stream* stream = mfx_audio_stream_create();
    configure_engine_voice(stream, "WAV File Microphone", rate_hz);
    return stream;
}

}  // namespace lumo_test
