// Synthetic rooms and presenters for the tests of the background replacement engine.
#pragma once

#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace ar_scenes {

constexpr int kWidth = 480;
constexpr int kHeight = 360;

const cv::Vec3b kRed(0, 0, 255);
const cv::Vec3b kCyan(255, 255, 0);
const cv::Vec3b kGreen(0, 255, 0);

// An empty room: smooth colour gradients (no edges to speak of) and one framed poster whose edges
// the room keeps.
inline cv::Mat make_room(int width = kWidth, int height = kHeight) {
    cv::Mat room(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            room.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uint8_t>(60 + 60 * x / width),
                          static_cast<uint8_t>(80 + 50 * y / height),
                          static_cast<uint8_t>(100 + 30 * (x + y) / (width + height)));
        }
    }
    if (width >= 100 && height >= 100) {
        cv::rectangle(room, cv::Rect(20, 20, 60, 40), cv::Scalar(40, 40, 40), 3);
    }
    return room;
}

// Fills rect of picture with a red and cyan checkerboard of cell x cell pixels: colours far from
// any brightness of the room, with many edges the room lacks.
inline void paste_checker(cv::Mat& picture, const cv::Rect& rect, int cell) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const bool odd = (((x - rect.x) / cell) + ((y - rect.y) / cell)) % 2 != 0;
            picture.at<cv::Vec3b>(y, x) = odd ? kCyan : kRed;
        }
    }
}

// Adds a yellowish colour shift of amplitude around centre: a Gaussian of sigma pixels when
// smooth (no edges), a hard-edged disc of radius sigma otherwise.
inline void add_colour_blob(cv::Mat& picture, cv::Point centre, double sigma, double amplitude,
                            bool smooth) {
    for (int y = 0; y < picture.rows; ++y) {
        for (int x = 0; x < picture.cols; ++x) {
            const double r2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
            const double weight =
                smooth ? std::exp(-r2 / (2.0 * sigma * sigma)) : (r2 <= sigma * sigma ? 1.0 : 0.0);
            cv::Vec3b& p = picture.at<cv::Vec3b>(y, x);
            p[1] = cv::saturate_cast<uint8_t>(p[1] + amplitude * weight);
            p[2] = cv::saturate_cast<uint8_t>(p[2] + amplitude * weight);
        }
    }
}

inline cv::Mat solid(cv::Vec3b colour, int width = kWidth, int height = kHeight) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(colour[0], colour[1], colour[2]));
}

// Number of pixels where a and b differ.
inline int differing_pixels(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::Mat grey;
    cv::transform(diff, grey, cv::Matx13f(1, 1, 1));
    return cv::countNonZero(grey);
}

}  // namespace ar_scenes
