/*
 * Derives two measures from a grey room picture. build_room_edges takes the mixed Sobel derivative
 * into unsigned bytes and maps it through a 256-entry lookup table to a 0/255 mask.
 * signed_grey_variance reads the same kind of bytes as int8 and returns their sample variance.
 */
#include "room_edges.h"

#include <cstdint>
#include <opencv2/imgproc.hpp>

namespace ar_engine {
namespace {

constexpr int kRoomEdgeMinSigned = 11;
constexpr int kRoomEdgeMaxSigned = 127;

cv::Mat signed_threshold_lut() {
    cv::Mat lut(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) {
        // The table is indexed by the unsigned byte. Bytes 128..255 are negative when read as
        // signed, so they map to 0, while 11..127 are positive in either reading.
        lut.at<uint8_t>(0, v) = (v >= kRoomEdgeMinSigned && v <= kRoomEdgeMaxSigned) ? 255 : 0;
    }
    return lut;
}

}  // namespace

void build_room_edges(const cv::Mat& grey, cv::Mat& edges) {
    // Built once, on the first call; C++11 guarantees that this static initialisation happens once
    // even with concurrent callers.
    static const cv::Mat lut = signed_threshold_lut();
    cv::Mat sobel;
    // A CV_8U destination saturates, so negative derivatives become 0 and those above 255 become
    // 255.
    cv::Sobel(grey, sobel, CV_8U, 1, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::LUT(sobel, lut, edges);
}

double signed_grey_variance(const cv::Mat& grey) {
    const double count = static_cast<double>(grey.total());
    // With 0 or 1 pixels, count - 1 would be zero or negative.
    if (count < 2)
        return 0.0;
    double sum = 0.0;
    double sum_squares = 0.0;
    for (int y = 0; y < grey.rows; ++y) {
        // Byte 200 counts as -56 here.
        const int8_t* row = reinterpret_cast<const int8_t*>(grey.ptr<uint8_t>(y));
        for (int x = 0; x < grey.cols; ++x) {
            sum += row[x];
            sum_squares += static_cast<double>(row[x]) * row[x];
        }
    }
    const double mean = sum / count;
    // sum_squares - mean * sum equals the sum of squared deviations. For half 0 and half 100, the
    // mean is 50 and the result is 2500n / (n - 1), about 2500.
    return (sum_squares - mean * sum) / (count - 1.0);
}

}  // namespace ar_engine
