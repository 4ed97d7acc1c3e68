/*
 * Cleans a presenter mask in place in a fixed order: erosion, filling the regions found, dropping
 * small outer regions while closing the holes of kept ones, finding the regions again, dropping
 * regions without enough new edges, then dilation. find_regions leaves contours_ and hierarchy_
 * describing the current mask, and both drop steps rely on them, so each drop must follow a find
 * on the same mask. scratch_ and current_edges_ are full-size images made once and reused.
 */
#include "mask_cleaner.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace ar_engine {
namespace {

// Two passes of the 3x3 rectangle act like one 5x5 rectangle; using the same count for erode and
// dilate gives surviving regions back roughly their size.
constexpr int kMorphologyPasses = 2;
constexpr int kOutlineThickness = 9;
// The outline band reaches kOutlineThickness/2 pixels beyond the contour; the support scan covers
// the contour's bounding box widened by this margin.
constexpr int kSupportMargin = 6;
constexpr double kCannyLow = 30.0;
constexpr double kCannyHigh = 90.0;
constexpr int kCannyAperture = 3;
const cv::Scalar kPresenter(255);
const cv::Scalar kRoom(0);

// With RETR_CCOMP an entry without a parent is an outer boundary, and its children are its holes.
bool is_outer(const cv::Vec4i& link) {
    return link[3] < 0;
}
int first_hole(const cv::Vec4i& link) {
    return link[2];
}
int next_sibling(const cv::Vec4i& link) {
    return link[0];
}

}  // namespace

// Example for 1280x720 (921600 pixels): large_region is 57600. A region with 10000 support pixels
// fails below 200 new edges. One with 40000 fails below 500, because the fixed cap is lower than
// 800. One with 57600 or more fails only below 30.
bool lacks_edge_support(int new_edge_pixels, int support_pixels, int picture_pixels) {
    const int large_region = picture_pixels / 16;
    const bool small_and_bare = new_edge_pixels < support_pixels / 50 && new_edge_pixels < 500 &&
                                support_pixels < large_region;
    const bool large_and_bare = new_edge_pixels < 30 && support_pixels >= large_region;
    return small_and_bare || large_and_bare;
}

mask_cleaner::mask_cleaner(int width, int height)
    : element_(cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(1, 1))),
      scratch_(height, width, CV_8UC1, cv::Scalar(0)),
      current_edges_(height, width, CV_8UC1, cv::Scalar(0)) {}

void mask_cleaner::clean(cv::Mat& mask, const cv::Mat& grey, const cv::Mat& room_edges) {
    const cv::Point default_anchor(-1, -1);
    cv::erode(mask, mask, element_, default_anchor, kMorphologyPasses);
    find_regions(mask);
    drop_small_regions(mask);
    // Found again because the step before erased regions and filled holes, so the old hierarchy no
    // longer matches the mask.
    find_regions(mask);
    drop_regions_without_new_edges(mask, grey, room_edges);
    cv::dilate(mask, mask, element_, default_anchor, kMorphologyPasses);
}

// Finds outer boundaries and their holes and fills all of them (holes stay open) with 255.
void mask_cleaner::find_regions(const cv::Mat& mask) {
    cv::findContours(mask, contours_, hierarchy_, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    cv::drawContours(mask, contours_, -1, kPresenter, cv::FILLED, cv::LINE_8, hierarchy_, 2);
}

void mask_cleaner::drop_small_regions(cv::Mat& mask) {
    for (size_t i = 0; i < contours_.size(); ++i) {
        if (!is_outer(hierarchy_[i]))
            continue;
        const int index = static_cast<int>(i);
        // The area inside the outer boundary, with holes not subtracted.
        if (std::fabs(cv::contourArea(contours_[i])) < kMinRegionArea) {
            cv::drawContours(mask, contours_, index, kRoom, cv::FILLED, cv::LINE_8, hierarchy_, 0);
            continue;
        }
        // A hole inside a kept region becomes presenter.
        for (int hole = first_hole(hierarchy_[i]); hole >= 0;
             hole = next_sibling(hierarchy_[hole])) {
            cv::drawContours(mask, contours_, hole, kPresenter, cv::FILLED, cv::LINE_8, hierarchy_,
                             0);
        }
    }
}

void mask_cleaner::drop_regions_without_new_edges(cv::Mat& mask, const cv::Mat& grey,
                                                  const cv::Mat& room_edges) {
    bool have_current_edges = false;
    for (size_t i = 0; i < contours_.size(); ++i) {
        if (!is_outer(hierarchy_[i]))
            continue;
        // Canny runs at most once per call, and only when an outer region exists.
        if (!have_current_edges) {
            cv::Canny(grey, current_edges_, kCannyLow, kCannyHigh, kCannyAperture);
            have_current_edges = true;
        }
        const int index = static_cast<int>(i);
        if (!has_new_edges(index, room_edges)) {
            cv::drawContours(mask, contours_, index, kRoom, cv::FILLED, cv::LINE_8, hierarchy_, 0);
        }
    }
}

// Draws the region with a thick outline into the scratch image and counts its pixels (support)
// and those that are edges now but were none in the room (new edges).
bool mask_cleaner::has_new_edges(int contour_index, const cv::Mat& room_edges) {
    // Intersecting with the picture keeps the box inside all three full-size images, so the row
    // pointers below stay in range.
    const cv::Rect picture(0, 0, scratch_.cols, scratch_.rows);
    cv::Rect box = cv::boundingRect(contours_[contour_index]);
    box = cv::Rect(box.x - kSupportMargin, box.y - kSupportMargin, box.width + 2 * kSupportMargin,
                   box.height + 2 * kSupportMargin) &
          picture;
    cv::Mat region = scratch_(box);
    region.setTo(kRoom);
    const cv::Point offset = -box.tl();
    // Without hierarchy only this boundary is filled, so holes count as support too.
    cv::drawContours(region, contours_, contour_index, kPresenter, cv::FILLED, cv::LINE_8,
                     cv::noArray(), 0, offset);
    // The thick outline adds a band of about four pixels on each side of the boundary, so edges
    // along the silhouette count.
    cv::drawContours(region, contours_, contour_index, kPresenter, kOutlineThickness, cv::LINE_8,
                     cv::noArray(), 0, offset);
    int support_pixels = 0;
    int new_edge_pixels = 0;
    for (int y = 0; y < box.height; ++y) {
        const uint8_t* in_region = region.ptr<uint8_t>(y);
        const uint8_t* now = current_edges_.ptr<uint8_t>(box.y + y) + box.x;
        const uint8_t* before = room_edges.ptr<uint8_t>(box.y + y) + box.x;
        for (int x = 0; x < box.width; ++x) {
            if (in_region[x] == 0)
                continue;
            ++support_pixels;
            new_edge_pixels += (now[x] != 0 && before[x] == 0) ? 1 : 0;
        }
    }
    return !lacks_edge_support(new_edge_pixels, support_pixels, scratch_.rows * scratch_.cols);
}

}  // namespace ar_engine
