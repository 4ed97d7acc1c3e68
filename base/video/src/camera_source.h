// Back ends of the Camera object: each delivers B,G,R pictures of the size given to open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumoVideo.h"

namespace lumo_video {

class camera_source {
public:
    virtual ~camera_source() = default;
    // Starts delivering width x height pictures at up to frame_rate_fps. False with a log line.
    virtual bool open(int width, int height, int frame_rate_fps) = 0;
    // Writes the next picture (width*height*3 bytes); blocks at most about one frame interval.
    // False when no picture came.
    virtual bool read(uint8_t* picture) = 0;
    // Size the device captures at (the picture size for virtual cameras).
    virtual lumo_picture_size native_size() const = 0;
};

std::unique_ptr<camera_source> make_v4l2_camera_source(const std::string& device_path);
std::unique_ptr<camera_source> make_pattern_camera_source();
std::unique_ptr<camera_source> make_file_camera_source(const std::string& video_path);

}  // namespace lumo_video
