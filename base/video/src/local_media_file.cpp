/*
 * Two FFmpeg helpers: readable text for an error code, and opening a local file with its stream
 * info read.
 */
#include "local_media_file.h"

extern "C" {
#include <libavutil/error.h>
}

namespace lumo_video {

std::string ffmpeg_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

int open_local_media_file(AVFormatContext** format, const std::string& path) {
    AVDictionary* options = nullptr;
    // Allows only the file protocol, so the path is opened as a local file.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int result = avformat_open_input(format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        return result;
    result = avformat_find_stream_info(*format, nullptr);
    // On failure the context is closed and *format is nulled, so the caller owns a context only on
    // a non-negative result.
    if (result < 0)
        avformat_close_input(format);
    return result;
}

}  // namespace lumo_video
