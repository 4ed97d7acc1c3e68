// The encoder parameter file "media_param.conf" in the install folder ("Location").
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The nine integers of the file, in file order. Only local_h264_br, small_h264_br,
// local_h264_gop and frame_rate are used by this library.
struct media_param {
    int hevc_br = 0;
    int local_h264_br = 0;
    int remote_h264_br = 0;
    int small_h264_br = 0;
    int hevc_gop = 0;
    int local_h264_gop = 0;
    int remote_h264_gop = 0;
    int frame_rate = 0;
    int force_h264 = 0;
};

// Parses the file text: one "name value" pair per line in the fixed order hevc_br,
// local_h264_br, remote_h264_br, small_h264_br, hevc_gop, local_h264_gop, remote_h264_gop,
// frame_rate, force_h264; anything after force_h264 (live_timeout) is not read. Nothing when a
// name or value is missing or out of order.
std::optional<media_param> parse_media_param(std::string_view text);

// The parameters of "<Location>media_param.conf", read once per process: a successful read is
// kept, a failed one ("open %s err" when the file does not open) is tried again at the next call.
// Any thread.
std::optional<media_param> get_media_param();
