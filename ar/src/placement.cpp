/*
 * Builds the affine map that scales the presenter picture about its centre and moves that centre
 * to a chosen point, and composites the masked camera picture over a background. compose always
 * starts from a copy of the background. When the matrix is exactly the identity, it copies the
 * frame through the unwarped mask. Otherwise it warps mask and frame into the caller's reusable
 * work images and copies through the warped mask. Callers fill the matrix with placement_matrix
 * before calling compose.
 */
#include "placement.h"

#include <opencv2/imgproc.hpp>

namespace ar_engine {
namespace {

// Exact float comparison can hold for matrices from placement_matrix: scale 0 gives s = 1.0f, and
// x = width/2, y = height/2 then give translations of exactly 0 (for example 240 - 1 * 240).
bool is_identity(const cv::Mat& m) {
    return m.at<float>(0, 0) == 1.0f && m.at<float>(0, 1) == 0.0f && m.at<float>(0, 2) == 0.0f &&
           m.at<float>(1, 0) == 0.0f && m.at<float>(1, 1) == 1.0f && m.at<float>(1, 2) == 0.0f;
}

void warp(const cv::Mat& source, const cv::Mat& matrix, cv::Mat& warped) {
    cv::warpAffine(source, warped, matrix, warped.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
}

}  // namespace

// Positive and negative values of the same size give reciprocal factors: 1 gives 2 and -1 gives
// 0.5, 0.5 gives 1.5 and -3 gives 0.25.
float scale_factor(float scale) {
    if (scale > 0)
        return 1.0f + scale;
    if (scale < 0)
        return 1.0f / (1.0f - scale);
    return 1.0f;
}

void placement_matrix(float scale, int x, int y, int width, int height, cv::Mat& matrix) {
    const float s = scale_factor(scale);
    matrix.create(2, 3, CV_32F);
    matrix.at<float>(0, 0) = s;
    matrix.at<float>(0, 1) = 0.0f;
    // Chosen so that the source centre maps onto x: s * (width/2) + tx = x. width/2 is integer
    // division, so a width of 101 uses 50.
    matrix.at<float>(0, 2) = static_cast<float>(x) - s * static_cast<float>(width / 2);
    matrix.at<float>(1, 0) = 0.0f;
    matrix.at<float>(1, 1) = s;
    matrix.at<float>(1, 2) = static_cast<float>(y) - s * static_cast<float>(height / 2);
}

void compose(const cv::Mat& frame, const cv::Mat& mask, const cv::Mat& background,
             const cv::Mat& matrix, composition_images& work, cv::Mat& out) {
    background.copyTo(out);
    if (is_identity(matrix)) {
        // A warp by the identity copies every pixel unchanged; skip it.
        frame.copyTo(out, mask);
        return;
    }
    // warp sizes its output by the work image rather than the source, so the work images must
    // already have the output size.
    warp(mask, matrix, work.warped_mask);
    warp(frame, matrix, work.warped_frame);
    work.warped_frame.copyTo(out, work.warped_mask);
}

}  // namespace ar_engine
