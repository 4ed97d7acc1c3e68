// Turns the raw per-pixel presenter decision into clean presenter regions: erosion, filled
// contours, removal of small regions and of regions that bring no new edges, dilation.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace ar_engine {

// Owns its work images (sized once); one instance per handle, used by the handle's caller thread.
class mask_cleaner {
public:
    // Outer regions whose contour encloses less than this area (after erosion) are dropped.
    static constexpr double kMinRegionArea = 256.0;

    mask_cleaner(int width, int height);

    // Cleans mask (8-bit, 0 or 255) in place. grey is the current picture in grey; room_edges is
    // the edge map of the learned room (non-zero = edge). The current picture's edge map is
    // computed only when some region needs the edge-support test.
    void clean(cv::Mat& mask, const cv::Mat& grey, const cv::Mat& room_edges);

    // The current picture's edge map of the last clean() that needed it.
    const cv::Mat& current_edges() const { return current_edges_; }

private:
    void find_regions(const cv::Mat& mask);
    void drop_small_regions(cv::Mat& mask);
    void drop_regions_without_new_edges(cv::Mat& mask, const cv::Mat& grey,
                                        const cv::Mat& room_edges);
    bool has_new_edges(int contour_index, const cv::Mat& room_edges);

    cv::Mat element_;
    cv::Mat scratch_;
    cv::Mat current_edges_;
    std::vector<std::vector<cv::Point>> contours_;
    std::vector<cv::Vec4i> hierarchy_;
};

// The edge-support rule: a region covering support_pixels (the region and a band around its
// outline) fails when it brings too few new_edge_pixels for its size.
bool lacks_edge_support(int new_edge_pixels, int support_pixels, int picture_pixels);

}  // namespace ar_engine
