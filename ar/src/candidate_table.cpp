#include "candidate_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace ar_engine {
namespace {

constexpr std::array<float, kCandidatesPerPixel - 1> kLumaFactors = {0.9f, 1.2f, 0.8f,
                                                                     1.5f, 0.6f, 2.0f};

// The room with its luma (Y of OpenCV's YUV) scaled by factor, truncated and capped at 255.
cv::Mat scale_luma(const cv::Mat& room_yuv, float factor) {
    cv::Mat lut(1, 256, CV_8UC3);
    for (int v = 0; v < 256; ++v) {
        const int luma = std::min(255, static_cast<int>(static_cast<float>(v) * factor));
        lut.at<cv::Vec3b>(0, v) =
            cv::Vec3b(static_cast<uint8_t>(luma), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
    }
    cv::Mat scaled_yuv;
    cv::LUT(room_yuv, lut, scaled_yuv);
    cv::Mat scaled_bgr;
    cv::cvtColor(scaled_yuv, scaled_bgr, cv::COLOR_YUV2BGR);
    return scaled_bgr;
}

void fill_candidates(const cv::Mat& picture_bgr, int candidate_index, pixel_candidate* table) {
    const uint8_t* pixel = picture_bgr.ptr<uint8_t>(0);
    const int pixel_count = picture_bgr.rows * picture_bgr.cols;
    for (int i = 0; i < pixel_count; ++i, pixel += 3) {
        table[i * kCandidatesPerPixel + candidate_index] = {pixel[0], pixel[1], pixel[2]};
    }
}

// The squared distances are whole numbers, so "below the float limit" is "below its ceiling".
int squared_distance_limit(float match_factor) {
    return static_cast<int>(std::ceil(match_factor * 3.0f * kCandidateVariance));
}

int squared_distance(const uint8_t* pixel, const pixel_candidate& c) {
    const int db = pixel[0] - c.mean_b;
    const int dg = pixel[1] - c.mean_g;
    const int dr = pixel[2] - c.mean_r;
    return db * db + dg * dg + dr * dr;
}

}  // namespace

void build_candidate_table(const cv::Mat& room_bgr, pixel_candidate* table) {
    const cv::Mat room = room_bgr.isContinuous() ? room_bgr : room_bgr.clone();
    fill_candidates(room, 0, table);
    cv::Mat room_yuv;
    cv::cvtColor(room, room_yuv, cv::COLOR_BGR2YUV);
    for (size_t i = 0; i < kLumaFactors.size(); ++i) {
        fill_candidates(scale_luma(room_yuv, kLumaFactors[i]), static_cast<int>(i) + 1, table);
    }
}

int classify_pixels(const uint8_t* picture_bgr, uint8_t* mask, const pixel_candidate* candidates,
                    int pixel_count, float match_factor) {
    const int limit = squared_distance_limit(match_factor);
    int presenter_count = 0;
    for (int i = 0; i < pixel_count; ++i, picture_bgr += 3, candidates += kCandidatesPerPixel) {
        bool is_room = false;
        for (int c = 0; c < kCandidatesPerPixel && !is_room; ++c) {
            is_room = squared_distance(picture_bgr, candidates[c]) < limit;
        }
        mask[i] = is_room ? 0 : 255;
        presenter_count += is_room ? 0 : 1;
    }
    return presenter_count;
}

}  // namespace ar_engine
