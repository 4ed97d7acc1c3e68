// The file camera: plays a video file in a loop, one file picture per tick of the open rate.
#include "camera_source.h"
#include "frame_pacer.h"
#include "lumo_log.h"

namespace lumo_video {
namespace {

// Reads that may report "not ready" before a picture comes, per grab.
constexpr int kReadAttempts = 16;

// Owns a decoder only after a successful open; a failed open leaves decoder_ empty, so read
// returns false at once.
class file_camera_source final : public camera_source {
public:
    explicit file_camera_source(std::string video_path) : video_path_(std::move(video_path)) {}

    bool open(int width, int height, int frame_rate_fps) override {
        if (video_path_.empty()) {
            debug_info("file camera: no video file set (LUMO_CAMERA_FILE)");
            return false;
        }
        // The decoder is given the open size, so each read fills exactly width*height*3 bytes, and
        // LUMO_DECODE_LOOP is passed so that the file replays.
        decoder_.reset(
            create_comm_video_decoder(video_path_.c_str(), width, height, LUMO_DECODE_LOOP));
        if (!decoder_ || !decoder_->open()) {
            debug_info("file camera: cannot play %s", video_path_.c_str());
            // Drops a decoder whose open failed, so read sees no decoder.
            decoder_.reset();
            return false;
        }
        width_ = width;
        height_ = height;
        pacer_.start(frame_rate_fps);
        return true;
    }

    bool read(uint8_t* picture) override {
        if (!decoder_)
            return false;
        // Waiting before decoding holds the file's pictures to the open rate, whatever rate the
        // decoder could deliver.
        pacer_.wait_for_next_picture();
        const int bytes = width_ * height_ * 3;
        // A result of 0 means not ready and is retried up to kReadAttempts times. A negative
        // result ends the grab at once. A positive one means the picture was written.
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            const int result = decoder_->read(picture, bytes);
            if (result > 0)
                return true;
            if (result < 0)
                return false;
        }
        return false;
    }

    // The open size, because the decoder scales to it; 0x0 before open.
    lumo_picture_size native_size() const override { return {width_, height_}; }

private:
    const std::string video_path_;
    std::unique_ptr<common_video_decode> decoder_;
    int width_ = 0;
    int height_ = 0;
    frame_pacer pacer_;
};

}  // namespace

std::unique_ptr<camera_source> make_file_camera_source(const std::string& video_path) {
    return std::make_unique<file_camera_source>(video_path);
}

}  // namespace lumo_video
