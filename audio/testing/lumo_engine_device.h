// Test and benchmark helper: finds a capture device of the audio engine by its listed name.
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

}  // namespace lumo_test
