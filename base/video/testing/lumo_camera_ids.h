// Test helper: the device id of a camera of one kind in the camera list.
#pragma once

#include "lumoVideo.h"

namespace lumo_test {

// The device id of the first camera of this lumo_camera_kind, -1 when none is listed.
inline int camera_id_of_kind(int kind) {
    lumo_camera_info cameras[16];
    const int count = lumo_camera_list(cameras, 16);
    for (int i = 0; i < count && i < 16; ++i)
        if (cameras[i].kind == kind)
            return cameras[i].device_id;
    return -1;
}

}  // namespace lumo_test
