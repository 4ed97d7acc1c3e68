// Library life: counts init/destory pairs and routes FFmpeg's own messages into the debug log.
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "lumoVideo.h"
#include "lumo_log.h"

namespace {

std::mutex init_lock;
int init_count = 0;

// FFmpeg prints warnings and errors in pieces; each piece becomes one debug line.
void forward_ffmpeg_log(void* avcl, int level, const char* format, va_list args) {
    if (level > av_log_get_level())
        return;
    char line[512];
    int print_prefix = 1;
    av_log_format_line(avcl, level, format, args, line, sizeof(line), &print_prefix);
    debug_info("ffmpeg: %s", line);
}

}  // namespace

int lumo_video_init() {
    std::lock_guard<std::mutex> guard(init_lock);
    if (init_count++ == 0) {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(forward_ffmpeg_log);
    }
    return 0;
}

void lumo_video_destory() {
    std::lock_guard<std::mutex> guard(init_lock);
    if (init_count == 0)
        return;
    if (--init_count == 0)
        av_log_set_callback(av_log_default_callback);
}

int lumo_h264enc_level() {
    return LUMO_H264_LEVEL_MEDIUM_CPU;
}
