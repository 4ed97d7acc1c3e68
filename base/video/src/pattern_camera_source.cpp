// The test-pattern camera: a moving pattern with picture number and wall clock, paced at the
// open frame rate.
#include <cstdio>
#include <ctime>

#include "camera_source.h"
#include "frame_pacer.h"
#include "test_pattern.h"

namespace lumo_video {
namespace {

constexpr int kMinPatternSide = 32;

class pattern_camera_source final : public camera_source {
public:
    bool open(int width, int height, int frame_rate_fps) override {
        if (width < kMinPatternSide || height < kMinPatternSide)
            return false;
        width_ = width;
        height_ = height;
        frame_number_ = 0;
        pacer_.start(frame_rate_fps);
        return true;
    }

    bool read(uint8_t* picture) override {
        pacer_.wait_for_next_picture();
        char clock_text[32];
        format_clock(clock_text, sizeof(clock_text));
        draw_test_pattern(picture, width_, height_, frame_number_++, clock_text);
        return true;
    }

    lumo_picture_size native_size() const override { return {width_, height_}; }

private:
    // Local wall-clock time as HH:MM:SS.mmm, so that latency can be read off a decoded picture.
    static void format_clock(char* text, size_t text_bytes) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        std::snprintf(text, text_bytes, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                      local.tm_sec, now.tv_nsec / 1000000);
    }

    int width_ = 0;
    int height_ = 0;
    uint32_t frame_number_ = 0;
    frame_pacer pacer_;
};

}  // namespace

std::unique_ptr<camera_source> make_pattern_camera_source() {
    return std::make_unique<pattern_camera_source>();
}

}  // namespace lumo_video
