// Exported helpers over the audio engine: the line-in device names and music file durations.
#include <memory>

#include "lumo_media_ctrl.h"
#include "mfx_audio_stream.h"

int get_input_audio_dev(char (*names)[LUMO_AUDIO_DEVICE_NAME_BYTES], int* count) {
    if (!count || (*count > 0 && !names))
        return -1;
    std::unique_ptr<mfx_audio_stream, void (*)(mfx_audio_stream*)> stream(mfx_audio_stream_create(),
                                                                          mfx_audio_stream_destroy);
    if (!stream)
        return -1;
    const int devices = mfx_audio_stream_get_line_in_dev_counts(stream.get());
    if (devices < 0)
        return -1;
    // A caller without buffers (*count 0) learns how many devices there are; otherwise never
    // more names than it has buffers for.
    if (*count <= 0) {
        *count = devices;
        return 0;
    }
    const int named = devices < *count ? devices : *count;
    for (int i = 0; i < named; ++i) {
        int length = LUMO_AUDIO_DEVICE_NAME_BYTES;
        names[i][0] = '\0';
        mfx_audio_stream_get_line_in_dev_name(stream.get(), i, names[i], &length);
    }
    *count = named;
    return 0;
}

int lumo_get_music_file_duration(const char* path) {
    return mfx_audio_stream_get_music_file_duration(path);
}
