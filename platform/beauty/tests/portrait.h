// A photo-like test portrait: a textured room, dark hair, a face with uneven, blemished skin,
// eyes with sharp lids and irises, eyebrows and lips. 24-bit B,G,R top-down.
#pragma once

#include <vector>

namespace beauty_test {

struct portrait {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr;
    // Regions for measurements: a cheek patch, the left eye box and a patch of the room.
    struct box {
        int x0, y0, x1, y1;
    };
    box cheek, eye, room;
};

portrait make_portrait(int width, int height);

// Mean and standard deviation of the luma inside a box.
struct luma_stats {
    double mean;
    double stddev;
};
luma_stats luma_in(const unsigned char* bgr, int width, const portrait::box& b);

}  // namespace beauty_test
