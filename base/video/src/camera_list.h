// The cameras a presenter can choose: V4L2 capture devices, then the virtual cameras.
#pragma once

#include <string>
#include <vector>

namespace lumo_video {

struct camera_entry {
    int kind;                 // lumo_camera_kind
    std::string name;         // shown to the presenter
    std::string device_path;  // "/dev/videoN", the file camera's video, or ""
};

// V4L2 capture devices sorted by their /dev/videoN number, then the test-pattern camera, then
// the file camera. A device id is a position in this list.
std::vector<camera_entry> list_cameras();

// The video file of the file camera: the one set by lumo_camera_set_file, else
// $LUMO_CAMERA_FILE, else "".
std::string camera_file_path();

}  // namespace lumo_video
