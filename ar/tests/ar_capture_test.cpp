// The engine on whole pictures: an empty room, presenters that stay, blobs that go, lighting
// changes and the replacement video chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "ar_scenes.h"
#include "lumo_ar.h"
#include "lumo_test_support.h"

namespace {

using ar_scenes::kGreen;
using ar_scenes::kHeight;
using ar_scenes::kWidth;

// A handle that has learned the synthetic room and shows a green still picture.
class ArCapture : public ::testing::Test {
protected:
    // The still picture is only 96 x 72, yet the output is compared with a full-frame green. This
    // holds for any resizing of a single-colour image.
    void SetUp() override {
        ASSERT_EQ(Initial(&handle_, kWidth, kHeight, 4), 0);
        ASSERT_GE(SetOrgBack(handle_, room_.data), 0);
        const std::string path = dir_.file("green.png");
        ASSERT_TRUE(cv::imwrite(path, ar_scenes::solid(kGreen, 96, 72)));
        ASSERT_EQ(SetRepImage(handle_, path.c_str()), 0);
    }
    void TearDown() override { Release(&handle_); }

    // Composes picture in place of the presenter at its own place and size.
    cv::Mat capture(const cv::Mat& picture, float scale = 0.0f, int x = kWidth / 2,
                    int y = kHeight / 2) {
        cv::Mat out(kHeight, kWidth, CV_8UC3);
        // Reset to -1 so a Capture that leaves result untouched fails the checks for 0 or 1.
        result_ = -1;
        // EXPECT, not ASSERT, because ASSERT only works in functions returning void.
        EXPECT_EQ(Capture(handle_, picture.data, out.data, result_, scale, x, y), 0);
        return out;
    }

    lumo_test::TempDir dir_;
    lumo_ar_handle* handle_ = nullptr;
    const cv::Mat room_ = ar_scenes::make_room();
    const cv::Mat green_ = ar_scenes::solid(kGreen);
    int result_ = -1;
};

TEST_F(ArCapture, EmptyRoomGivesExactlyTheReplacement) {
    // Three captures in a row check that repeated pictures give the same exact output.
    for (int picture = 0; picture < 3; ++picture) {
        SCOPED_TRACE(picture);
        const cv::Mat out = capture(room_);
        EXPECT_EQ(result_, 0);
        EXPECT_EQ(ar_scenes::differing_pixels(out, green_), 0);
    }
}

TEST_F(ArCapture, RoomInOtherLightWithinTheLearnedVariantsIsStillTheRoom) {
    cv::Mat yuv;
    cv::cvtColor(room_, yuv, cv::COLOR_BGR2YUV);
    std::vector<cv::Mat> planes;
    cv::split(yuv, planes);
    // Scales only the Y plane by 0.8, so brightness drops about 20% while chroma stays.
    planes[0].convertTo(planes[0], CV_8U, 0.8);
    cv::merge(planes, yuv);
    cv::Mat darker;
    cv::cvtColor(yuv, darker, cv::COLOR_YUV2BGR);
    // Guards the test against a darkening too weak to change most pixels.
    ASSERT_GT(ar_scenes::differing_pixels(darker, room_), kWidth * kHeight / 2);
    EXPECT_EQ(ar_scenes::differing_pixels(capture(darker), green_), 0);
}

// Where a presenter rectangle lands: every output pixel whose source (through the inverse of
// the scale-and-move) lies well inside the rectangle shows the presenter, every one whose source
// lies well outside shows the replacement.
struct placement_case {
    float scale;
    int x, y;
    float factor;  // the expected scale factor
};

TEST_F(ArCapture, PresenterIsKeptAndLandsScaledAndMoved) {
    // An 80 x 140 checkerboard with 8-pixel cells, placed around the frame centre (240, 180).
    const cv::Rect presenter(200, 110, 80, 140);
    cv::Mat picture = room_.clone();
    ar_scenes::paste_checker(picture, presenter, 8);
    const std::vector<placement_case> cases = {
        {0.0f, kWidth / 2, kHeight / 2, 1.0f},
        {1.0f, kWidth / 2, kHeight / 2, 2.0f},
        {-1.0f, kWidth / 2, kHeight / 2, 0.5f},
        {0.0f, 100, 300, 1.0f},
        {0.5f, 350, 100, 1.5f},
        {-3.0f, 0, 0, 0.25f},
    };
    // Pixels within 2 source pixels of the rectangle border count as neither inside nor outside,
    // where the bilinear warp mixes mask values.
    const float margin = 2.0f;
    for (const placement_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.x << "," << c.y);
        const cv::Mat out = capture(picture, c.scale, c.x, c.y);
        EXPECT_EQ(result_, 0);
        int presenter_pixels = 0, wrong = 0;
        for (int oy = 0; oy < kHeight; ++oy) {
            for (int ox = 0; ox < kWidth; ++ox) {
                // Inverts placement_matrix: source = (out - x) / factor + centre. For factor 2 and
                // x 240, output column 280 comes from 260, inside columns 200..279.
                const float sx = (ox - c.x) / c.factor + kWidth / 2;
                const float sy = (oy - c.y) / c.factor + kHeight / 2;
                // br() is exclusive, so br().x - 1 (279) is the last presenter column.
                const bool inside =
                    sx >= presenter.x + margin && sx <= presenter.br().x - 1 - margin &&
                    sy >= presenter.y + margin && sy <= presenter.br().y - 1 - margin;
                const bool outside =
                    sx < presenter.x - margin || sx > presenter.br().x - 1 + margin ||
                    sy < presenter.y - margin || sy > presenter.br().y - 1 + margin;
                const bool shows_green = out.at<cv::Vec3b>(oy, ox) == kGreen;
                // Inside pixels must not be green and outside pixels must be; pixels in the margin
                // band are skipped.
                if (inside) {
                    ++presenter_pixels;
                    wrong += shows_green ? 1 : 0;
                } else if (outside) {
                    wrong += shows_green ? 0 : 1;
                }
            }
        }
        // Checks that part of the presenter is visible. For factor 0.25 at (0, 0), only output
        // columns 0..9 and rows 0..17 show it.
        EXPECT_GT(presenter_pixels, 0);
        EXPECT_EQ(wrong, 0);
    }
}

// Identity placement takes compose's unwarped path, so presenter pixels must match byte for byte.
TEST_F(ArCapture, PresenterInPlaceKeepsItsExactPixels) {
    const cv::Rect presenter(150, 100, 120, 160);
    cv::Mat picture = room_.clone();
    ar_scenes::paste_checker(picture, presenter, 6);
    const cv::Mat out = capture(picture);
    EXPECT_EQ(ar_scenes::differing_pixels(out(presenter), picture(presenter)), 0);
    cv::Mat expected = green_.clone();
    picture(presenter).copyTo(expected(presenter));
    // Every pixel outside the rectangle is green, so the mask does not spill past the presenter.
    EXPECT_EQ(ar_scenes::differing_pixels(out, expected), 0);
}

TEST_F(ArCapture, BlobBelowTheMinimumAreaAfterErosionIsRemoved) {
    // After two erosions a side of s leaves a contour enclosing (s - 5)^2 pixels: 225 for 20,
    // 256 for 21.
    struct blob_case {
        int side;
        bool kept;
    };
    for (const blob_case c :
         {blob_case{12, false}, blob_case{20, false}, blob_case{21, true}, blob_case{30, true}}) {
        SCOPED_TRACE(testing::Message() << "side " << c.side);
        cv::Mat picture = room_.clone();
        // Placed far from the poster (20..80, 20..60), so room edges play no part.
        const cv::Rect blob(300, 200, c.side, c.side);
        ar_scenes::paste_checker(picture, blob, 4);
        const cv::Mat out = capture(picture);
        const int changed = ar_scenes::differing_pixels(out, green_);
        if (c.kept) {
            // The erosion only decides whether a blob stays. A kept blob is shown whole, side *
            // side pixels, unchanged.
            EXPECT_EQ(changed, c.side * c.side);
            EXPECT_EQ(ar_scenes::differing_pixels(out(blob), picture(blob)), 0);
        } else {
            EXPECT_EQ(changed, 0);
        }
    }
}

TEST_F(ArCapture, FlatBlobWithoutNewEdgesIsRemovedButSameColourWithEdgesStays) {
    cv::Mat smooth = room_.clone();
    // A Gaussian with sigma 25 adds up to 90 on green and red without sharp edges; it must vanish
    // entirely.
    ar_scenes::add_colour_blob(smooth, cv::Point(240, 200), 25.0, 90.0, true);
    EXPECT_EQ(ar_scenes::differing_pixels(capture(smooth), green_), 0);

    cv::Mat sharp = room_.clone();
    ar_scenes::add_colour_blob(sharp, cv::Point(240, 200), 25.0, 90.0, false);
    const cv::Mat out = capture(sharp);
    EXPECT_EQ(out.at<cv::Vec3b>(200, 240), sharp.at<cv::Vec3b>(200, 240));
    // The hard disc of radius 25 covers about 1963 pixels, so more than 1500 must remain.
    EXPECT_GT(ar_scenes::differing_pixels(out, green_), 1500);
}

TEST_F(ArCapture, LightingChangeOverTwoThirdsKeepsTheCameraPictureAndReportsOne) {
    cv::Mat cast = room_.clone();
    // Shifts every pixel (+60 blue, -60 red), so all pixels change and the camera picture comes
    // back untouched.
    cast += cv::Scalar(60, 0, 0);
    cast -= cv::Scalar(0, 0, 60);
    const cv::Mat out = capture(cast);
    EXPECT_EQ(result_, 1);
    EXPECT_EQ(ar_scenes::differing_pixels(out, cast), 0);

    // The same picture cut to its half is below two thirds: the change is treated as a presenter.
    cv::Mat half = room_.clone();
    // Only the left 240 of 480 columns carry the cast, half the pixels, which is below two thirds.
    cast(cv::Rect(0, 0, kWidth / 2, kHeight)).copyTo(half(cv::Rect(0, 0, kWidth / 2, kHeight)));
    capture(half);
    EXPECT_EQ(result_, 0);
}

TEST_F(ArCapture, InputAndOutputMayBeTheSameBuffer) {
    const cv::Rect presenter(150, 100, 120, 160);
    cv::Mat picture = room_.clone();
    ar_scenes::paste_checker(picture, presenter, 6);
    // The expected output comes from separate buffers first. The same Capture then runs with one
    // buffer as both input and output.
    cv::Mat expected = capture(picture);
    int result = -1;
    ASSERT_EQ(Capture(handle_, picture.data, picture.data, result, 0, kWidth / 2, kHeight / 2), 0);
    EXPECT_EQ(ar_scenes::differing_pixels(picture, expected), 0);
}

// Video chunks: pictures of one colour each, so that the output names the chunk picture shown.
std::vector<uint8_t> make_chunk(int first_value, int count) {
    std::vector<uint8_t> chunk;
    for (int i = 0; i < count; ++i) {
        // Blue carries first_value + i, so chunk pictures are told apart by blue alone. The chunk
        // holds count full pictures back to back.
        const cv::Mat p = ar_scenes::solid(cv::Vec3b(static_cast<uint8_t>(first_value + i), 0, 9));
        chunk.insert(chunk.end(), p.data, p.data + p.total() * 3);
    }
    return chunk;
}

int shown_value(const cv::Mat& out) {
    // With the empty room as input, every output pixel is the replacement, so the centre pixel
    // names the chunk picture.
    return out.at<cv::Vec3b>(kHeight / 2, kWidth / 2)[0];
}

struct chunk_renewal {
    lumo_ar_handle* handle = nullptr;
    std::vector<uint8_t> next_chunk;
    int calls = 0;
    int calls_seen_by_capture = 0;
};

void lend_next_chunk(void* context) {
    // The renewal struct lives for the whole test, so next_chunk stays valid for as long as the
    // handle uses it.
    auto* renewal = static_cast<chunk_renewal*>(context);
    ++renewal->calls;
    // Hands over the next 10 pictures from inside the callback.
    SetRepVideo(renewal->handle, renewal->next_chunk.data(), 10);
}

TEST_F(ArCapture, UsedUpChunkCallsBackOnTheEleventhPictureBeforeComposingIt) {
    const std::vector<uint8_t> first = make_chunk(100, 10);
    chunk_renewal renewal;
    renewal.handle = handle_;
    renewal.next_chunk = make_chunk(200, 10);
    ASSERT_EQ(SetCallBack(handle_, lend_next_chunk, &renewal), 0);
    ASSERT_EQ(SetRepVideo(handle_, first.data(), 10), 0);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown_value(capture(room_)), 100 + i);
        EXPECT_EQ(renewal.calls, 0);
    }
    // The eleventh capture runs the callback once and already shows 200, so the callback runs
    // before this picture is composed.
    EXPECT_EQ(shown_value(capture(room_)), 200);
    EXPECT_EQ(renewal.calls, 1);
    EXPECT_EQ(shown_value(capture(room_)), 201);
    EXPECT_EQ(renewal.calls, 1);
}

TEST_F(ArCapture, ChunkWithoutRenewalPlaysAgain) {
    const std::vector<uint8_t> chunk = make_chunk(50, 3);
    ASSERT_EQ(SetRepVideo(handle_, chunk.data(), 3), 0);
    std::vector<int> shown;
    for (int i = 0; i < 7; ++i)
        shown.push_back(shown_value(capture(room_)));
    // Without a callback, a 3-picture chunk wraps: seven captures show 50, 51, 52 and then start
    // again.
    EXPECT_EQ(shown, (std::vector<int>{50, 51, 52, 50, 51, 52, 50}));
}

TEST_F(ArCapture, StillPictureReplacesTheVideoAndEmptyChunkShowsTheStillPicture) {
    const std::vector<uint8_t> chunk = make_chunk(50, 3);
    ASSERT_EQ(SetRepVideo(handle_, chunk.data(), 3), 0);
    EXPECT_EQ(shown_value(capture(room_)), 50);
    // A count of 0 returns to the still picture.
    ASSERT_EQ(SetRepVideo(handle_, chunk.data(), 0), 0);
    EXPECT_EQ(ar_scenes::differing_pixels(capture(room_), green_), 0);
    ASSERT_EQ(SetRepVideo(handle_, chunk.data(), 3), 0);
    const std::string path = dir_.file("green2.png");
    ASSERT_TRUE(cv::imwrite(path, green_));
    // A later still picture replaces a running video.
    ASSERT_EQ(SetRepImage(handle_, path.c_str()), 0);
    EXPECT_EQ(ar_scenes::differing_pixels(capture(room_), green_), 0);
}

TEST_F(ArCapture, ModelKeepsTheFirstRoomOnceStarted) {
    EXPECT_EQ(ar_scenes::differing_pixels(capture(room_), green_), 0);
    cv::Mat other_room = room_.clone();
    other_room += cv::Scalar(80, 0, 0);
    // The workers started at the first capture, so this new room does not reach the model.
    ASSERT_GE(SetOrgBack(handle_, other_room.data), 0);
    EXPECT_EQ(ar_scenes::differing_pixels(capture(room_), green_), 0);
    capture(other_room);
    // Blue +80 over the whole learned room reads as a lighting change, reported as 1.
    EXPECT_EQ(result_, 1);
}

// Names of this process's threads that start with prefix.
std::vector<std::string> threads_named(const std::string& prefix) {
    std::vector<std::string> names;
    // Linux only: each thread has a directory here, and its comm file holds the thread name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // rfind with position 0 tests whether name starts with prefix.
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    // Sorted because directory order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ArWorkers, StartAtTheFirstCaptureNamedAndReleaseJoinsThem) {
    const cv::Mat room = ar_scenes::make_room();
    lumo_ar_handle* h = nullptr;
    ASSERT_EQ(Initial(&h, kWidth, kHeight, 4), 0);
    ASSERT_GE(SetOrgBack(h, room.data), 0);
    // Neither Initial nor SetOrgBack starts workers.
    EXPECT_TRUE(threads_named("ar-work-").empty());
    cv::Mat out(kHeight, kWidth, CV_8UC3);
    int result = -1;
    ASSERT_EQ(Capture(h, room.data, out.data, result, 0, kWidth / 2, kHeight / 2), 0);
    EXPECT_EQ(threads_named("ar-work-"),
              (std::vector<std::string>{"ar-work-0", "ar-work-1", "ar-work-2", "ar-work-3"}));
    ASSERT_EQ(Release(&h), 0);
    EXPECT_TRUE(threads_named("ar-work-").empty());
}

TEST(ArCaptureSizes, OddSizesAndManyWorkersClassifyLikeOne) {
    // Odd sizes leave uneven row bands; 16 workers share 37 rows. make_room draws no poster below
    // 100 pixels.
    const int width = 101, height = 37;
    const cv::Mat room = ar_scenes::make_room(width, height);
    cv::Mat picture = room.clone();
    ar_scenes::paste_checker(picture, cv::Rect(30, 5, 40, 28), 5);
    std::vector<cv::Mat> outputs;
    for (int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        lumo_ar_handle* h = nullptr;
        ASSERT_EQ(Initial(&h, width, height, threads), 0);
        ASSERT_GE(SetOrgBack(h, room.data), 0);
        const std::vector<uint8_t> black(width * height * 3, 0);
        // A black replacement makes every non-zero output pixel a presenter pixel.
        ASSERT_EQ(SetRepVideo(h, black.data(), 1), 0);
        cv::Mat out(height, width, CV_8UC3);
        int result = -1;
        ASSERT_EQ(Capture(h, picture.data, out.data, result, 0, width / 2, height / 2), 0);
        outputs.push_back(out);
        Release(&h);
    }
    // Confirms that some presenter survived, so the equal outputs below compare something real;
    // reshape(1) gives countNonZero the single channel it needs.
    EXPECT_GT(cv::countNonZero(outputs[0].reshape(1)), 0);
    EXPECT_EQ(ar_scenes::differing_pixels(outputs[0], outputs[1]), 0);
    EXPECT_EQ(ar_scenes::differing_pixels(outputs[0], outputs[2]), 0);
}

}  // namespace
