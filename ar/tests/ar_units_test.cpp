// The engine's pieces on their own: the candidate test, the edge maps, the edge-support rule and
// the scale-and-move matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "ar_scenes.h"
#include "candidate_table.h"
#include "mask_cleaner.h"
#include "pixel_model.h"
#include "placement.h"
#include "room_edges.h"

namespace {

using namespace ar_engine;

TEST(ArCandidates, PixelMatchesTheRoomOrOneOfItsBrightnessVariants) {
    const cv::Mat room(1, 1, CV_8UC3, cv::Scalar(100, 100, 100));
    std::vector<pixel_candidate> table(kCandidatesPerPixel);
    build_candidate_table(room, table.data());
    EXPECT_EQ(table[0].mean_b, 100);
    EXPECT_EQ(table[kCandidatesPerPixel - 1].mean_g, 200);  // luma times 2.0, the last variant
    struct pixel_case {
        cv::Vec3b pixel;
        uint8_t expected_mask;
    };
    // 22^2 * 3 = 1452 < 1536 matches; 23^2 * 3 = 1587 does not, unless a variant is near.
    const std::vector<pixel_case> cases = {
        {{100, 100, 100}, 0},  {{122, 122, 122}, 0}, {{100, 100, 139}, 0},
        {{60, 100, 140}, 255}, {{200, 200, 200}, 0},  // the variant with luma times 2
        {{60, 60, 60}, 0},                            // times 0.6
        {{30, 30, 30}, 255},   {{0, 0, 255}, 255},   {{255, 255, 255}, 255},
    };
    for (const pixel_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel);
        uint8_t mask = 7;
        const int count = classify_pixels(c.pixel.val, &mask, table.data(), 1, 1, kMatchFactor);
        EXPECT_EQ(mask, c.expected_mask);
        EXPECT_EQ(count, c.expected_mask == 255 ? 1 : 0);
    }
}

// A worker that answers too late makes classify give up (-1); its late answer must neither be
// taken for the next picture's nor disturb it.
TEST(ArPixelModel, LateAnswerIsAwaitedBeforeTheNextPicture) {
    const int width = 1000, height = 800;
    const cv::Mat room = ar_scenes::make_room(width, height);
    cv::Mat picture = room.clone();
    ar_scenes::paste_checker(picture, cv::Rect(100, 100, 700, 600), 8);
    std::vector<pixel_candidate> table(static_cast<size_t>(width) * height * kCandidatesPerPixel);
    build_candidate_table(room, table.data());
    std::vector<uint8_t> expected_mask(static_cast<size_t>(width) * height);
    const int expected_count = classify_pixels(picture.data, expected_mask.data(), table.data(),
                                               width, height, kMatchFactor);
    ASSERT_EQ(expected_count, 700 * 600);

    pixel_model impatient(0);
    ASSERT_TRUE(impatient.start(room, 2));
    std::vector<uint8_t> mask(expected_mask.size(), 7);
    bool gave_up = false;
    for (int attempt = 0; attempt < 20 && !gave_up; ++attempt) {
        gave_up = impatient.classify(picture.data, mask.data()) < 0;
    }
    ASSERT_TRUE(gave_up);

    // The next picture, the empty room: classify first waits for the late answer, so the first
    // mask is complete; the room's own answer is given up again or 0, never the late count.
    std::vector<uint8_t> room_mask(expected_mask.size(), 7);
    const int count = impatient.classify(room.data, room_mask.data());
    EXPECT_EQ(mask, expected_mask);
    EXPECT_TRUE(count == -1 || count == 0) << count;
    impatient.settle();
    EXPECT_EQ(std::count(room_mask.begin(), room_mask.end(), 0), width * height);
    impatient.stop();
}

TEST(ArPixelModel, BandsOfAllWorkersCoverThePicture) {
    const int width = 101, height = 37;
    const cv::Mat room = ar_scenes::make_room(width, height);
    cv::Mat picture = room.clone();
    ar_scenes::paste_checker(picture, cv::Rect(0, 30, 101, 7), 3);
    for (const int workers : {1, 4, 16}) {
        SCOPED_TRACE(workers);
        pixel_model model;
        ASSERT_TRUE(model.start(room, workers));
        std::vector<uint8_t> mask(width * height, 7);
        EXPECT_EQ(model.classify(picture.data, mask.data()), 101 * 7);
        EXPECT_EQ(std::count(mask.begin(), mask.end(), 255), 101 * 7);
        EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), width * height - 101 * 7);
    }
}

TEST(ArRoomEdges, SignedThresholdKeepsModerateMixedDerivativesOnly) {
    // A single bright dot gives mixed derivatives of +-v around it; with v = 40 the positive
    // corners are edges, with v = 200 the saturated response (above 127) is not.
    for (const int v : {40, 200}) {
        SCOPED_TRACE(v);
        cv::Mat grey(9, 9, CV_8UC1, cv::Scalar(0));
        grey.at<uint8_t>(4, 4) = static_cast<uint8_t>(v);
        cv::Mat edges;
        build_room_edges(grey, edges);
        EXPECT_EQ(edges.at<uint8_t>(3, 3), v == 40 ? 255 : 0);
        EXPECT_EQ(edges.at<uint8_t>(3, 5), 0);  // negative response
        EXPECT_EQ(edges.at<uint8_t>(0, 0), 0);
    }
}

TEST(ArRoomEdges, VarianceTakesGreyBytesAsSigned) {
    // 127 and 128 are neighbours as unsigned bytes but 127 and -128 as signed ones.
    cv::Mat grey(1, 2, CV_8UC1);
    grey.at<uint8_t>(0, 0) = 127;
    grey.at<uint8_t>(0, 1) = 128;
    EXPECT_DOUBLE_EQ(signed_grey_variance(grey), 255.0 * 255.0 / 2.0);
    const cv::Mat flat(10, 10, CV_8UC1, cv::Scalar(200));
    EXPECT_DOUBLE_EQ(signed_grey_variance(flat), 0.0);
}

TEST(ArEdgeSupport, SmallAndLargeRegionsNeedTheirShareOfNewEdges) {
    const int small_picture = 480 * 360;    // large regions from 10800 support pixels
    const int large_picture = 1904 * 1072;  // large regions from 127568 support pixels
    struct support_case {
        int new_edges, support, picture;
        bool lacks;
    };
    const std::vector<support_case> cases = {
        {19, 1000, small_picture, true},    {20, 1000, small_picture, false},
        {214, 10799, small_picture, true},  {215, 10799, small_picture, false},
        {29, 10800, small_picture, true},   {30, 10800, small_picture, false},
        {0, 200000, small_picture, true},   {499, 60000, large_picture, true},
        {500, 60000, large_picture, false},  // 500 new edge pixels are always enough
        {30, 127568, large_picture, false},
    };
    for (const support_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.new_edges << " of " << c.support << " in " << c.picture);
        EXPECT_EQ(lacks_edge_support(c.new_edges, c.support, c.picture), c.lacks);
    }
}

TEST(ArPlacement, CentreLandsOnThePositionScaledByTheFactor) {
    struct matrix_case {
        float scale;
        int x, y;
        float factor, tx, ty;
    };
    const std::vector<matrix_case> cases = {
        {0.0f, 240, 180, 1.0f, 0.0f, 0.0f},
        {1.0f, 240, 180, 2.0f, -240.0f, -180.0f},
        {-1.0f, 240, 180, 0.5f, 120.0f, 90.0f},
        {0.0f, 0, 360, 1.0f, -240.0f, 180.0f},
        {5.0f, 480, 0, 6.0f, 480.0f - 1440.0f, -1080.0f},
        {-3.0f, 100, 50, 0.25f, 40.0f, 5.0f},
    };
    for (const matrix_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        EXPECT_FLOAT_EQ(scale_factor(c.scale), c.factor);
        cv::Mat m;
        placement_matrix(c.scale, c.x, c.y, 480, 360, m);
        ASSERT_EQ(m.type(), CV_32F);
        EXPECT_FLOAT_EQ(m.at<float>(0, 0), c.factor);
        EXPECT_FLOAT_EQ(m.at<float>(1, 1), c.factor);
        EXPECT_EQ(m.at<float>(0, 1), 0.0f);
        EXPECT_EQ(m.at<float>(1, 0), 0.0f);
        EXPECT_FLOAT_EQ(m.at<float>(0, 2), c.tx);
        EXPECT_FLOAT_EQ(m.at<float>(1, 2), c.ty);
    }
}

TEST(ArPlacement, ComposeTakesWarpedFrameWhereTheWarpedMaskIsSet) {
    const cv::Mat frame = ar_scenes::solid(ar_scenes::kRed, 40, 30);
    cv::Mat mask(30, 40, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(10, 10, 10, 10)).setTo(255);
    const cv::Mat background = ar_scenes::solid(ar_scenes::kGreen, 40, 30);
    composition_images work(40, 30);
    cv::Mat matrix;
    placement_matrix(0.0f, 20 + 5, 15 - 3, 40, 30, matrix);  // moved 5 right, 3 up
    cv::Mat out(30, 40, CV_8UC3);
    compose(frame, mask, background, matrix, work, out);
    cv::Mat expected = background.clone();
    expected(cv::Rect(15, 7, 10, 10)).setTo(cv::Scalar(0, 0, 255));
    EXPECT_EQ(ar_scenes::differing_pixels(out, expected), 0);
}

}  // namespace
