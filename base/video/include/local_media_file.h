// Opening media files from the local disk with FFmpeg.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace lumo_video {

// FFmpeg's text for an error code.
std::string ffmpeg_error_text(int code);

// Opens path into *format and reads its stream information; FFmpeg's result (< 0: *format is
// left closed). Only the file protocol is allowed, so a path never makes the library fetch URLs
// or splice other files.
int open_local_media_file(AVFormatContext** format, const std::string& path);

}  // namespace lumo_video
