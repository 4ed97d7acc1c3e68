// Argument checks of the exported functions, with the exact log line of each refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "ar_scenes.h"
#include "lumo_ar.h"
#include "lumo_log.h"
#include "lumo_test_support.h"

namespace {

using ar_scenes::kHeight;
using ar_scenes::kWidth;

// Sends the debug log to a fresh file so that each case can read the line it caused.
class ArApi : public ::testing::Test {
protected:
    // Every test gets a new log file, so the last line read belongs to the call just made. The
    // fixture handle is 480 x 360, which sets the Capture x and y limits checked below.
    void SetUp() override {
        log_path_ = dir_.file("halvorn.log");
        ASSERT_EQ(vfs_log_init(log_path_.c_str()), 0);
        ASSERT_EQ(Initial(&handle_, kWidth, kHeight, 2), 0);
    }
    void TearDown() override {
        Release(&handle_);
        vfs_log_close();
    }

    // The text of the last log line, without its time and thread prefix.
    std::string last_log_text() const {
        // Reads the whole file on each call and keeps only the final line.
        std::ifstream in(log_path_);
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        // Uses the first "] ", which lies in the prefix. Brackets later in a message, as in
        // "FrameNum[-1] < [0]!", are kept.
        const size_t text_start = last.find("] ");
        return text_start == std::string::npos ? last : last.substr(text_start + 2);
    }

    lumo_test::TempDir dir_;
    std::string log_path_;
    lumo_ar_handle* handle_ = nullptr;
};

// The callback only needs to be a non-null function; these tests never run it.
void no_op_callback(void*) {}

// name labels failures through SCOPED_TRACE, call receives the fixture's valid handle, and
// log_text is the exact expected message.
struct refusal_case {
    const char* name;
    std::function<int(lumo_ar_handle*)> call;
    const char* log_text;
};

TEST_F(ArApi, EveryBadArgumentIsRefusedWithItsMessage) {
    // Buffers of full picture size mean that only the named argument of each case is bad.
    std::vector<uint8_t> picture(kWidth * kHeight * 3, 0);
    std::vector<uint8_t> out(picture.size(), 0);
    int result = 0;
    int context = 0;
    // Cases that ignore their argument test a null handle or Initial itself. Cases that use h pass
    // the fixture's handle, so only one other argument is wrong.
    const std::vector<refusal_case> cases = {
        {"initial null address", [](lumo_ar_handle*) { return Initial(nullptr, 480, 360, 4); },
         "Initial: ppHandle is NULL!"},
        {"initial width 0",
         [](lumo_ar_handle*) {
             // A local handle keeps refused Initial calls away from the fixture's handle.
             lumo_ar_handle* h = nullptr;
             return Initial(&h, 0, 360, 4);
         },
         "Initial: Width or Height is invalid!"},
        {"initial width 1920",
         [](lumo_ar_handle*) {
             lumo_ar_handle* h = nullptr;
             // 1920 is refused while 1919 is accepted in LimitsOfInitialAreAccepted, and 1080
             // versus 1079 likewise for the height.
             return Initial(&h, 1920, 360, 4);
         },
         "Initial: Width or Height is invalid!"},
        {"initial height 1080",
         [](lumo_ar_handle*) {
             lumo_ar_handle* h = nullptr;
             return Initial(&h, 480, 1080, 4);
         },
         "Initial: Width or Height is invalid!"},
        {"initial height -1",
         [](lumo_ar_handle*) {
             lumo_ar_handle* h = nullptr;
             return Initial(&h, 480, -1, 4);
         },
         "Initial: Width or Height is invalid!"},
        {"initial 0 threads",
         [](lumo_ar_handle*) {
             lumo_ar_handle* h = nullptr;
             // 0 and 17 are refused; 1 and 16 are accepted in LimitsOfInitialAreAccepted.
             return Initial(&h, 480, 360, 0);
         },
         "Initial: ThreadNum is invalid, must be greater than [0], less than [16]!"},
        {"initial 17 threads",
         [](lumo_ar_handle*) {
             lumo_ar_handle* h = nullptr;
             return Initial(&h, 480, 360, 17);
         },
         "Initial: ThreadNum is invalid, must be greater than [0], less than [16]!"},
        {"room null handle", [&](lumo_ar_handle*) { return SetOrgBack(nullptr, picture.data()); },
         "SetOrgBack: pHandle is NULL!"},
        {"room null picture", [](lumo_ar_handle* h) { return SetOrgBack(h, nullptr); },
         "SetOrgBack: pOrgBack is NULL!"},
        {"video null handle",
         [&](lumo_ar_handle*) { return SetRepVideo(nullptr, picture.data(), 1); },
         "SetRepVideo: pHandle is NULL!"},
        {"video null frames", [](lumo_ar_handle* h) { return SetRepVideo(h, nullptr, 1); },
         "SetRepBack: pRepVideo is NULL!"},
        {"video negative count",
         [&](lumo_ar_handle* h) { return SetRepVideo(h, picture.data(), -1); },
         "SetRepBack: FrameNum[-1] < [0]!"},
        {"image null handle", [](lumo_ar_handle*) { return SetRepImage(nullptr, "x.png"); },
         "SetRepImage: pHandle is NULL!"},
        {"image null path", [](lumo_ar_handle* h) { return SetRepImage(h, nullptr); },
         "SetRepImage: FileName is NULL!"},
        {"image missing file",
         [&](lumo_ar_handle* h) { return SetRepImage(h, dir_.file("missing.png").c_str()); },
         "SetRepImage: Read background image failed!"},
        {"capture null handle",
         [&](lumo_ar_handle*) {
             return Capture(nullptr, picture.data(), out.data(), result, 0, 240, 180);
         },
         "Capture: pHandle is NULL!"},
        {"capture null input",
         [&](lumo_ar_handle* h) { return Capture(h, nullptr, out.data(), result, 0, 240, 180); },
         "Capture: InImage or OutImage is NULL!"},
        {"capture null output",
         [&](lumo_ar_handle* h) {
             return Capture(h, picture.data(), nullptr, result, 0, 240, 180);
         },
         "Capture: InImage or OutImage is NULL!"},
        {"capture scale 5.01",
         [&](lumo_ar_handle* h) {
             // 5.01 is refused while 5.0 is accepted in LimitsOfCaptureAreAccepted, so the bound
             // is inclusive. The expected text prints the value as [5].
             return Capture(h, picture.data(), out.data(), result, 5.01f, 240, 180);
         },
         "Capture: ScalarNum[5] > 5 or < -5!"},
        {"capture scale -6",
         [&](lumo_ar_handle* h) {
             return Capture(h, picture.data(), out.data(), result, -6.0f, 240, 180);
         },
         "Capture: ScalarNum[-6] > 5 or < -5!"},
        {"capture x -1",
         [&](lumo_ar_handle* h) {
             // x may run from 0 to the width (480) inclusive, and y from 0 to the height (360).
             return Capture(h, picture.data(), out.data(), result, 0, -1, 180);
         },
         "Capture: x[-1] > 480 or < 0!"},
        {"capture x 481",
         [&](lumo_ar_handle* h) {
             return Capture(h, picture.data(), out.data(), result, 0, 481, 180);
         },
         "Capture: x[481] > 480 or < 0!"},
        {"capture y -1",
         [&](lumo_ar_handle* h) {
             return Capture(h, picture.data(), out.data(), result, 0, 240, -1);
         },
         "Capture: y[-1] > 360 or < 0!"},
        {"capture y 361",
         [&](lumo_ar_handle* h) {
             return Capture(h, picture.data(), out.data(), result, 0, 240, 361);
         },
         "Capture: y[361] > 360 or < 0!"},
        {"callback null handle",
         [&](lumo_ar_handle*) { return SetCallBack(nullptr, no_op_callback, &context); },
         "SetRepVideo: pHandle is NULL!"},
        {"callback null function",
         [&](lumo_ar_handle* h) { return SetCallBack(h, nullptr, &context); },
         "SetRepVideo: func or param is NULL!"},
        {"callback null context",
         [](lumo_ar_handle* h) { return SetCallBack(h, no_op_callback, nullptr); },
         "SetRepVideo: func or param is NULL!"},
    };
    // Each case is checked for both the -1 return and its own log line. A refusal that logged
    // nothing would leave the previous case's line and fail.
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(handle_), -1);
        EXPECT_EQ(last_log_text(), c.log_text);
    }
}

// These handles are created beside the fixture's handle, so several handles exist at once.
TEST_F(ArApi, LimitsOfInitialAreAccepted) {
    struct size_case {
        int width, height, threads;
    };
    for (const size_case c :
         {size_case{1919, 1079, 4}, size_case{1, 1, 1}, size_case{64, 48, 16}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " threads " << c.threads);
        lumo_ar_handle* h = nullptr;
        // Covers the smallest size with one thread and the largest accepted size and thread count.
        ASSERT_EQ(Initial(&h, c.width, c.height, c.threads), 0);
        EXPECT_EQ(last_log_text(), "Initial finish!");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Release(&h), 0);
        // Release sets the caller's pointer to null.
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(last_log_text(), "Release finish!");
    }
}

// Scale ±5 and x, y at 0 and at the frame size are all accepted. The room itself serves as the
// picture, so result stays 0.
TEST_F(ArApi, LimitsOfCaptureAreAccepted) {
    const cv::Mat room = ar_scenes::make_room();
    // ASSERT_GE because SetOrgBack returns 1 for a textured room and 0 for a flat one (see
    // ArRoom).
    ASSERT_GE(SetOrgBack(handle_, room.data), 0);
    cv::Mat out(kHeight, kWidth, CV_8UC3);
    struct placement_case {
        float scale;
        int x, y;
    };
    for (const placement_case c : {placement_case{5.0f, kWidth, kHeight},
                                   placement_case{-5.0f, 0, 0}, placement_case{0.0f, kWidth, 0}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.x << "," << c.y);
        int result = -1;
        EXPECT_EQ(Capture(handle_, room.data, out.data, result, c.scale, c.x, c.y), 0);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(ArApi, SettersReportSuccessInTheLog) {
    const cv::Mat room = ar_scenes::make_room();
    EXPECT_GE(SetOrgBack(handle_, room.data), 0);
    EXPECT_EQ(last_log_text(), "SetOrgBack finish!");
    // Frame count 1 borrows one picture of kWidth * kHeight * 3 bytes.
    EXPECT_EQ(SetRepVideo(handle_, room.data, 1), 0);
    EXPECT_EQ(last_log_text(), "SetRepVideo finish!");
    const std::string path = dir_.file("back.png");
    // A real PNG in the temp dir gives SetRepImage a file it can read.
    ASSERT_TRUE(cv::imwrite(path, room));
    EXPECT_EQ(SetRepImage(handle_, path.c_str()), 0);
    EXPECT_EQ(last_log_text(), "SetRepImage finish!");
}

TEST(ArRelease, NullHandleIsLeftAlone) {
    // Both a null address and the address of a null handle return 0.
    EXPECT_EQ(Release(nullptr), 0);
    lumo_ar_handle* h = nullptr;
    EXPECT_EQ(Release(&h), 0);
}

TEST(ArRoom, TexturedRoomReportsOneAndFlatRoomZero) {
    lumo_ar_handle* h = nullptr;
    ASSERT_EQ(Initial(&h, kWidth, kHeight, 1), 0);
    // Every grey byte is equal, so the variance is 0 and the result is 0.
    const cv::Mat flat = ar_scenes::solid(cv::Vec3b(90, 90, 90));
    EXPECT_EQ(SetOrgBack(h, flat.data), 0);
    // Grey 0 and 100 as signed bytes: variance about 2500.
    cv::Mat stripes = ar_scenes::solid(cv::Vec3b(0, 0, 0));
    // Even rows get 100 and odd rows keep 0, 180 rows each, so the mean is 50.
    for (int y = 0; y < kHeight; y += 2)
        stripes.row(y).setTo(cv::Scalar(100, 100, 100));
    // SetOrgBack can be called again on a handle that has not captured yet.
    EXPECT_EQ(SetOrgBack(h, stripes.data), 1);
    Release(&h);
}

}  // namespace
