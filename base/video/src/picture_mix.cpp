// The public picture overlay: a picture file (animated GIFs by their own frame delays) scaled to
// the picture and blended by its alpha.
#include <chrono>
#include <new>
#include <opencv2/imgproc.hpp>

#include "lumoVideo.h"
#include "lumo_log.h"
#include "overlay_frames.h"
#include "picture_scale.h"

namespace {

class overlay_picture_mix final : public picture_mix {
public:
    explicit overlay_picture_mix(lumo_video::overlay_animation animation)
        : animation_(std::move(animation)) {}

    int draw(unsigned char* picture, int width, int height) override {
        if (!picture || width <= 0 || height <= 0 || width > lumo_video::kMaxPictureSide ||
            height > lumo_video::kMaxPictureSide) {
            debug_info("picture_mix::draw bad picture %dx%d", width, height);
            return -1;
        }
        const size_t index = lumo_video::animation_frame_at(animation_.frames, elapsed_ms());
        if (width != scaled_width_ || height != scaled_height_) {
            scaled_.resize(size_t(width) * height * 4);
            scaled_width_ = width;
            scaled_height_ = height;
            scaled_index_ = kNoFrame;
        }
        if (index != scaled_index_) {
            scale_frame(animation_.frames[index], width, height);
            scaled_index_ = index;
        }
        lumo_video::blend_bgra_over_bgr24(scaled_.data(), picture, width * height);
        return 0;
    }

private:
    static constexpr size_t kNoFrame = ~size_t(0);

    // OpenCV's resize keeps opaque areas fully opaque (libyuv's bilinear filter loses a level or
    // two); it runs only when the shown frame or the picture size changes.
    void scale_frame(const lumo_video::overlay_frame& frame, int width, int height) {
        const cv::Mat source(animation_.height, animation_.width, CV_8UC4,
                             const_cast<uint8_t*>(frame.bgra.data()));
        cv::Mat target(height, width, CV_8UC4, scaled_.data());
        const bool shrinking = width < animation_.width || height < animation_.height;
        cv::resize(source, target, target.size(), 0, 0,
                   shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    }

    // Time since the first draw, which shows the first frame.
    int64_t elapsed_ms() {
        const auto now = std::chrono::steady_clock::now();
        if (!started_) {
            first_draw_ = now;
            started_ = true;
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - first_draw_).count();
    }

    const lumo_video::overlay_animation animation_;
    std::vector<uint8_t> scaled_;
    int scaled_width_ = 0;
    int scaled_height_ = 0;
    size_t scaled_index_ = kNoFrame;
    bool started_ = false;
    std::chrono::steady_clock::time_point first_draw_;
};

}  // namespace

picture_mix* create_picture_mix(const char* path) {
    if (!path) {
        debug_info("create_picture_mix null path");
        return nullptr;
    }
    lumo_video::overlay_animation animation;
    if (!lumo_video::load_overlay_animation(path, &animation)) {
        debug_info("create_picture_mix %s err", path);
        return nullptr;
    }
    return new (std::nothrow) overlay_picture_mix(std::move(animation));
}
