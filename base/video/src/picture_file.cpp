// Picture files: BMP, PNG or JPEG chosen by the file name's ending, written with OpenCV.
#include <algorithm>
#include <cctype>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "lumoVideo.h"
#include "lumo_log.h"
#include "picture_scale.h"

namespace {

// Used when the caller's quality is outside 1..100.
constexpr int kDefaultJpegQuality = 90;

// Takes the ending after the last dot, lower-cased and including the dot: "a/B.JPG" gives ".jpg",
// while a dot only in a directory name, as in "a.b/c", gives "".
std::string lower_ending(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ending = path.substr(dot);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ending;
}

// Decides whether the ending is supported. Only JPEG adds a writer parameter; BMP and PNG use
// OpenCV's defaults.
bool writer_parameters(const std::string& ending, int jpeg_quality, std::vector<int>* params) {
    if (ending == ".bmp" || ending == ".png")
        return true;
    if (ending == ".jpg" || ending == ".jpeg") {
        const int quality =
            jpeg_quality >= 1 && jpeg_quality <= 100 ? jpeg_quality : kDefaultJpegQuality;
        *params = {cv::IMWRITE_JPEG_QUALITY, quality};
        return true;
    }
    return false;
}

}  // namespace

int lumo_create_picture(const char* path, const unsigned char* picture, int width, int height,
                        int jpeg_quality) {
    // Rejects null pointers and sizes outside 1..kMaxPictureSide before any file is touched.
    if (!path || !picture || width <= 0 || height <= 0 || width > lumo_video::kMaxPictureSide ||
        height > lumo_video::kMaxPictureSide) {
        debug_info("lumo_create_picture bad arguments %dx%d", width, height);
        return -1;
    }
    std::vector<int> params;
    if (!writer_parameters(lower_ending(path), jpeg_quality, &params)) {
        debug_info("lumo_create_picture unknown picture type %s", path);
        return -1;
    }
    try {
        // Wraps the caller's bytes without copying them, as height rows of width*3 bytes in
        // OpenCV's B,G,R order.
        const cv::Mat image(height, width, CV_8UC3, const_cast<unsigned char*>(picture));
        // imwrite can either throw or return false; both end in -1 with a log line.
        if (cv::imwrite(path, image, params))
            return 0;
    } catch (const cv::Exception& error) {
        debug_info("lumo_create_picture %s: %s", path, error.what());
        return -1;
    }
    debug_info("lumo_create_picture write %s err", path);
    return -1;
}
