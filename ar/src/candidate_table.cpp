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
    const int width = picture_bgr.cols;
    for (int y = 0; y < picture_bgr.rows; ++y) {
        const uint8_t* pixel = picture_bgr.ptr<uint8_t>(y);
        pixel_candidate* run =
            table + (static_cast<size_t>(y) * kCandidatesPerPixel + candidate_index) * width;
        for (int x = 0; x < width; ++x, pixel += 3)
            run[x] = {pixel[0], pixel[1], pixel[2]};
    }
}

// The squared distances are whole numbers, so "below the float limit" is "below its ceiling".
int squared_distance_limit(float match_factor) {
    return static_cast<int>(std::ceil(match_factor * 3.0f * kCandidateVariance));
}

// One row: each candidate in turn is tested on the whole row, until every pixel matched one
// (nearest candidates first, so that a row of room usually stops after the first). Plain loops,
// which vectorise; built for AVX2 as well and chosen at load time where the processor has it.
// Returns the 255 bytes.
__attribute__((target_clones("avx2", "default"))) int classify_row(
    const uint8_t* __restrict pixel, uint8_t* __restrict mask,
    const pixel_candidate* __restrict candidates, int width, int limit) {
    std::fill(mask, mask + width, 255);
    int presenter_count = width;
    for (int c = 0; c < kCandidatesPerPixel && presenter_count > 0; ++c) {
        const pixel_candidate* run = candidates + static_cast<size_t>(c) * width;
        for (int x = 0; x < width; ++x) {
            const int db = pixel[3 * x] - run[x].mean_b;
            const int dg = pixel[3 * x + 1] - run[x].mean_g;
            const int dr = pixel[3 * x + 2] - run[x].mean_r;
            mask[x] = db * db + dg * dg + dr * dr < limit ? 0 : mask[x];
        }
        presenter_count = 0;
        for (int x = 0; x < width; ++x)
            presenter_count += mask[x] >> 7;
    }
    return presenter_count;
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
                    int width, int rows, float match_factor) {
    const int limit = squared_distance_limit(match_factor);
    int presenter_count = 0;
    for (int y = 0; y < rows; ++y) {
        const size_t first = static_cast<size_t>(y) * width;
        presenter_count += classify_row(picture_bgr + first * 3, mask + first,
                                        candidates + first * kCandidatesPerPixel, width, limit);
    }
    return presenter_count;
}

}  // namespace ar_engine
