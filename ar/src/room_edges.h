// What is learned from the empty room besides its colours: its edge map and its texture.
#pragma once

#include <opencv2/core.hpp>

namespace ar_engine {

// Edge map of the room: the mixed second derivative (Sobel, x order 1, y order 1, aperture 3,
// saturated to 8 bits) with every byte whose signed value is 11..127 set to 255, others to 0.
void build_room_edges(const cv::Mat& grey, cv::Mat& edges);

// Variance of the grey bytes taken as signed bytes (-128..127), divided by (count - 1).
double signed_grey_variance(const cv::Mat& grey);

// A room whose signed grey variance exceeds this is reported as well textured.
constexpr double kTexturedRoomVariance = 1000.0;

}  // namespace ar_engine
