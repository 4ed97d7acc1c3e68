// Where the presenter lands: the scale-and-move matrix and the final composition.
#pragma once

#include <opencv2/core.hpp>

namespace ar_engine {

// Scale factor for a signed scale value: 1 + scale above 0, 1 / (1 - scale) below 0, 1 at 0.
float scale_factor(float scale);

// Writes into matrix (2x3, CV_32F) the affine map that scales the picture by scale_factor(scale)
// about its centre (width/2, height/2) and puts that centre on (x, y).
void placement_matrix(float scale, int x, int y, int width, int height, cv::Mat& matrix);

// Work images for compose, sized once.
struct composition_images {
    composition_images(int width, int height)
        : warped_mask(height, width, CV_8UC1), warped_frame(height, width, CV_8UC3) {}
    cv::Mat warped_mask;
    cv::Mat warped_frame;
};

// out = frame where the mask (after the same affine warp, bilinear, outside filled with 0) is
// non-zero, else background. out must not share memory with frame or mask.
void compose(const cv::Mat& frame, const cv::Mat& mask, const cv::Mat& background,
             const cv::Mat& matrix, composition_images& work, cv::Mat& out);

}  // namespace ar_engine
