// The public video-file decoder: pictures of the file, stretched to the asked size, as B,G,R.
#include <new>
#include <string>

#include "frame_converter.h"
#include "lumoVideo.h"
#include "lumo_log.h"
#include "picture_scale.h"
#include "video_file_reader.h"

namespace {

// Wraps a video_file_reader and a frame_converter. open checks the asked size and then opens the
// file. Each read decodes one picture and converts it to width_ x height_ BGR24; with
// LUMO_DECODE_LOOP, reaching the end restarts the file.
class ffmpeg_video_decoder final : public common_video_decode {
public:
    ffmpeg_video_decoder(const char* path, int width, int height, int flags)
        : path_(path), width_(width), height_(height), loop_((flags & LUMO_DECODE_LOOP) != 0) {}

    bool open() override {
        if (width_ <= 0 || height_ <= 0 || width_ > lumo_video::kMaxPictureSide ||
            height_ > lumo_video::kMaxPictureSide) {
            debug_info("common_video_decode bad size %dx%d for %s", width_, height_, path_.c_str());
            return false;
        }
        opened_ = reader_.open(path_);
        pictures_since_start_ = 0;
        return opened_;
    }

    int read(unsigned char* picture, int picture_bytes) override {
        // Size of one output picture and the return value on success; 640 x 360 gives 691,200
        // bytes.
        const int bytes = width_ * height_ * 3;
        if (!opened_ || !picture || picture_bytes < bytes) {
            debug_info("common_video_decode::read refused (open=%d bytes=%d)", int(opened_),
                       picture_bytes);
            return LUMO_DECODE_ERROR;
        }
        AVFrame* frame = nullptr;
        int result = reader_.next_frame(&frame);
        // Rewinds only if at least one picture came out since the last start, so a file that
        // yields no pictures returns END instead of rewinding again on every call.
        if (result == lumo_video::video_file_reader::kEnd && loop_ && pictures_since_start_ > 0 &&
            reader_.rewind()) {
            pictures_since_start_ = 0;
            result = reader_.next_frame(&frame);
        }
        // kNotReady is passed through so the caller can simply call read again.
        if (result == lumo_video::video_file_reader::kNotReady)
            return LUMO_DECODE_NOT_READY;
        // kEnd and kError both become LUMO_DECODE_END.
        if (result != lumo_video::video_file_reader::kFrame)
            return LUMO_DECODE_END;
        if (!converter_.convert(frame, picture, width_, height_, AV_PIX_FMT_BGR24)) {
            debug_info("common_video_decode %s convert err", path_.c_str());
            return LUMO_DECODE_ERROR;
        }
        ++pictures_since_start_;
        return bytes;
    }

private:
    const std::string path_;
    const int width_;
    const int height_;
    const bool loop_;
    bool opened_ = false;
    int pictures_since_start_ = 0;
    lumo_video::video_file_reader reader_;
    lumo_video::frame_converter converter_;
};

}  // namespace

// Returns nullptr for a null path or a failed allocation. The file is not touched until open.
common_video_decode* create_comm_video_decoder(const char* path, int width, int height, int flags) {
    if (!path) {
        debug_info("create_comm_video_decoder null path");
        return nullptr;
    }
    return new (std::nothrow) ffmpeg_video_decoder(path, width, height, flags);
}
