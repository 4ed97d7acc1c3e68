// Cameras: the list, the test-pattern camera and the file camera, with colour balance and
// mirroring; bad ids, sizes, rates and files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "lumoVideo.h"
#include "lumo_test_support.h"
#include "picture_adjust.h"
#include "test_pattern.h"
#include "video_test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// The returned count is the length of the whole list and may be larger than the 64 entries asked
// for, or negative. It is clamped to 0..64 before the vector is shrunk, so a count of 70 keeps 64
// entries and a count of -1 keeps none.
std::vector<lumo_camera_info> camera_list() {
    std::vector<lumo_camera_info> cameras(64);
    const int count = lumo_camera_list(cameras.data(), int(cameras.size()));
    cameras.resize(size_t(std::max(0, std::min(count, 64))));
    return cameras;
}

// Gives the device id of the first listed camera of that kind. When there is none it gives -1,
// which open refuses as a negative id.
int camera_id_of_kind(int kind) {
    for (const lumo_camera_info& camera : camera_list()) {
        if (camera.kind == kind)
            return camera.device_id;
    }
    return -1;
}

bytes grab_picture(Camera& camera, lumo_frame_record* frame) {
    EXPECT_NE(camera.grab(frame), 0);
    // The copy length comes from the open camera's size, three bytes per pixel. For QCIF that is
    // 176 * 144 * 3 = 76032 bytes.
    return bytes(frame->picture, frame->picture + camera.width() * camera.height() * 3);
}

// The file path set through lumo_camera_set_file shows up in every later camera_list call.
// Clearing it both before and after each test keeps a path set by one test from reaching the next.
class VideoCamera : public ::testing::Test {
protected:
    void SetUp() override {
        lumo_video_init();
        lumo_camera_set_file(nullptr);
    }
    void TearDown() override {
        lumo_camera_set_file(nullptr);
        lumo_video_destory();
    }
    // Members are built in the fixture's constructor, so camera_ is created before SetUp calls
    // lumo_video_init. It is destroyed after TearDown has called lumo_video_destory.
    std::unique_ptr<Camera> camera_{create_camera()};
    std::unique_ptr<lumo_frame_record> frame_ = std::make_unique<lumo_frame_record>();
    lumo_test::TempDir folder_;
};

// Ids must equal list positions. Every entry but the last two is a V4L2 device, followed by the
// test-pattern camera and then the file camera, whose path stays empty until a file is set.
TEST_F(VideoCamera, ListEndsWithTheVirtualCamerasAfterTheDevices) {
    const std::vector<lumo_camera_info> cameras = camera_list();
    ASSERT_GE(cameras.size(), 2u);
    for (size_t id = 0; id < cameras.size(); ++id) {
        SCOPED_TRACE(cameras[id].name);
        EXPECT_EQ(cameras[id].device_id, int(id));
        // The id + 2 bound picks out the real devices. With three entries only id 0 is checked
        // this way.
        if (id + 2 < cameras.size()) {
            EXPECT_EQ(cameras[id].kind, LUMO_CAMERA_V4L2);
            EXPECT_EQ(std::strncmp(cameras[id].device_path, "/dev/video", 10), 0);
        }
    }
    EXPECT_EQ(cameras[cameras.size() - 2].kind, LUMO_CAMERA_TEST_PATTERN);
    EXPECT_EQ(cameras.back().kind, LUMO_CAMERA_FILE);
    EXPECT_STREQ(cameras.back().device_path, "");

    // Setting a file changes the last entry's path and also puts the file name into its display
    // name.
    lumo_camera_set_file("/videos/show.mp4");
    EXPECT_STREQ(camera_list().back().device_path, "/videos/show.mp4");
    EXPECT_NE(std::strstr(camera_list().back().name, "show.mp4"), nullptr);

    // Only as many entries as asked for are written; the count is the whole list.
    lumo_camera_info one[1];
    EXPECT_EQ(lumo_camera_list(one, 1), int(cameras.size()));
    EXPECT_EQ(lumo_camera_list(nullptr, 0), int(cameras.size()));
    // A null buffer is accepted only with a capacity of 0, as a pure count query. With room
    // claimed for 3 entries it is refused with -1.
    EXPECT_EQ(lumo_camera_list(nullptr, 3), -1);
}

// The same camera object is opened three times without close. Each open must restart both the
// drawn numbers at 0 and frames_grabbed, which reads 5 after each size rather than 10 or 15.
TEST_F(VideoCamera, TestPatternDeliversNumberedPicturesOfTheSizeCode) {
    const int id = camera_id_of_kind(LUMO_CAMERA_TEST_PATTERN);
    for (const int size_code : {LUMO_SIZE_360P, LUMO_SIZE_QCIF, LUMO_SIZE_CIF}) {
        SCOPED_TRACE(size_code);
        ASSERT_TRUE(camera_->open(size_code, id, 30));
        const lumo_picture_size size = lumo_size_of_code(size_code);
        EXPECT_EQ(camera_->width(), size.width);
        EXPECT_EQ(camera_->height(), size.height);
        EXPECT_EQ(camera_->kind(), LUMO_CAMERA_TEST_PATTERN);
        for (int expected = 0; expected < 5; ++expected) {
            const bytes picture = grab_picture(*camera_, frame_.get());
            EXPECT_EQ(lumo_video::read_test_pattern_number(picture.data(), size.width, size.height),
                      expected);
        }
        EXPECT_EQ(camera_->frames_grabbed(), 5u);
    }
}

TEST_F(VideoCamera, VirtualCamerasDeliverAtTheirFrameRateNotFaster) {
    // At 20 frames per second the interval is 50 ms, so eleven grabs span 500 ms. The bound of 495
    // ms leaves 5 ms for clock rounding.
    ASSERT_TRUE(camera_->open(LUMO_SIZE_QCIF, camera_id_of_kind(LUMO_CAMERA_TEST_PATTERN), 20));
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < 11; ++index)
        EXPECT_NE(camera_->grab(frame_.get()), 0);
    // Ten intervals of 50 ms; a loaded machine can only make it longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(495));
}

// The first grab, number 0, is taken unmirrored. Mirroring then starts with picture 1, and
// switching it off leaves picture 2 readable as drawn. The 360P picture is read with the
// LUMO_CAMERA_WIDTH and LUMO_CAMERA_HEIGHT constants.
TEST_F(VideoCamera, MirrorFlipsEveryPictureFromTheNextGrabOn) {
    ASSERT_TRUE(camera_->open(LUMO_SIZE_360P, camera_id_of_kind(LUMO_CAMERA_TEST_PATTERN), 30));
    grab_picture(*camera_, frame_.get());
    EXPECT_EQ(camera_->set_mirror(1), 0);
    EXPECT_TRUE(camera_->is_mirrored());
    bytes mirrored = grab_picture(*camera_, frame_.get());
    // Flipped back, the picture shows the next number: it was the whole picture, mirrored.
    lumo_video::mirror_picture(mirrored.data(), LUMO_CAMERA_WIDTH, LUMO_CAMERA_HEIGHT);
    EXPECT_EQ(lumo_video::read_test_pattern_number(mirrored.data(), LUMO_CAMERA_WIDTH,
                                                   LUMO_CAMERA_HEIGHT),
              1);
    // Picture 2 is read without flipping back, so the mirror setting must be off from this grab
    // on.
    camera_->set_mirror(0);
    const bytes plain = grab_picture(*camera_, frame_.get());
    EXPECT_EQ(
        lumo_video::read_test_pattern_number(plain.data(), LUMO_CAMERA_WIDTH, LUMO_CAMERA_HEIGHT),
        2);
}

// Gains are set before open and must survive it for both virtual kinds. A gain of -1 removes red
// and +1 doubles blue, so a blue byte of 200 becomes 400 and clips to 255. Pictures are B,G,R, so
// byte i is blue and i + 2 is red.
TEST_F(VideoCamera, ColourBalanceScalesTheChannelsOfEveryKind) {
    const std::string video = folder_.file("clip.mp4");
    ASSERT_TRUE(video_test::run_ffmpeg(
        "-f lavfi -i testsrc=size=320x240:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p " +
        video));
    lumo_camera_set_file(video.c_str());
    for (const int kind : {LUMO_CAMERA_TEST_PATTERN, LUMO_CAMERA_FILE}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<Camera> camera(create_camera());
        // set_rgb returns 0 when it accepts the gains.
        EXPECT_EQ(camera->set_rgb(-1.0, 0.0, 1.0), 0);  // before open: kept for open
        ASSERT_TRUE(camera->open(LUMO_SIZE_QCIF, camera_id_of_kind(kind), 30));
        const bytes picture = grab_picture(*camera, frame_.get());
        size_t red_sum = 0, bright_blue = 0;
        for (size_t i = 0; i < picture.size(); i += 3) {
            red_sum += picture[i + 2];
            bright_blue += picture[i] >= 254;
        }
        EXPECT_EQ(red_sum, 0u);         // red removed
        // Counting bytes of 254 or more tolerates rounding. 1000 is under 4% of the 25344 QCIF
        // pixels.
        EXPECT_GT(bright_blue, 1000u);  // blue doubled into saturation
        double r = 0, g = 0, b = 0;
        camera->get_rgb(&r, &g, &b);
        EXPECT_EQ(r, -1.0);
        EXPECT_EQ(b, 1.0);
        // A NaN gain is refused with -1. The gains are read back before this call.
        EXPECT_EQ(camera->set_rgb(0, std::nan(""), 0), -1);
    }
}

// The controller toggles the red gain and the mirror every 3 ms while the main thread grabs at 60
// frames per second, so set_rgb and set_mirror run while grab runs on another thread. After the
// join, the last setting is a red gain of -1, and the next grab must show no red at all.
TEST_F(VideoCamera, SettingsFromAnotherThreadTakeEffectWhileGrabbing) {
    ASSERT_TRUE(camera_->open(LUMO_SIZE_QCIF, camera_id_of_kind(LUMO_CAMERA_TEST_PATTERN), 60));
    std::atomic<bool> grabbing{true};
    std::thread controller([&] {
        for (int round = 0; grabbing.load(); ++round) {
            camera_->set_rgb(round % 2 ? -1.0 : 0.0, 0.0, 0.0);
            camera_->set_mirror(round % 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        camera_->set_rgb(-1.0, 0.0, 0.0);
    });
    for (int index = 0; index < 20; ++index)
        EXPECT_NE(camera_->grab(frame_.get()), 0);
    grabbing = false;
    controller.join();
    const bytes picture = grab_picture(*camera_, frame_.get());
    size_t red_sum = 0;
    // Starting at 2 and stepping by 3 visits only the red byte of each B,G,R pixel.
    for (size_t i = 2; i < picture.size(); i += 3)
        red_sum += picture[i];
    EXPECT_EQ(red_sum, 0u);
}

// The clip holds ten pictures at 10 per second, but the camera is opened at 60. Looping is judged
// by picture content, not timing.
TEST_F(VideoCamera, FileCameraPlaysTheFileInALoop) {
    const std::string video = folder_.file("loop.mp4");
    ASSERT_TRUE(video_test::run_ffmpeg(
        "-f lavfi -i testsrc=size=320x240:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p " +
        video));
    lumo_camera_set_file(video.c_str());
    ASSERT_TRUE(camera_->open(LUMO_SIZE_360P, camera_id_of_kind(LUMO_CAMERA_FILE), 60));
    EXPECT_EQ(camera_->kind(), LUMO_CAMERA_FILE);
    std::vector<bytes> pictures;
    for (int index = 0; index < 25; ++index)
        pictures.push_back(grab_picture(*camera_, frame_.get()));
    // Ten pictures in the file: the eleventh and twenty-first grab show the first again.
    EXPECT_EQ(video_test::psnr_db(pictures[0], pictures[10]), 99.0);
    EXPECT_EQ(video_test::psnr_db(pictures[0], pictures[20]), 99.0);
    EXPECT_LT(video_test::psnr_db(pictures[0], pictures[5]), 30.0);
}

TEST_F(VideoCamera, FileCameraTakesItsFileFromTheEnvironmentToo) {
    const std::string video = folder_.file("env.mp4");
    ASSERT_TRUE(video_test::run_ffmpeg(
        "-f lavfi -i testsrc=size=320x240:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p " +
        video));
    // SetUp has cleared any set file, so the path can only come from the LUMO_CAMERA_FILE
    // variable.
    setenv("LUMO_CAMERA_FILE", video.c_str(), 1);
    // EXPECT rather than ASSERT lets the test reach unsetenv even on failure, so the variable does
    // not leak into later tests.
    EXPECT_TRUE(camera_->open(LUMO_SIZE_QCIF, camera_id_of_kind(LUMO_CAMERA_FILE), 20));
    EXPECT_NE(camera_->grab(frame_.get()), 0);
    unsetenv("LUMO_CAMERA_FILE");
}

// Each failing open must leave the camera closed, with grab returning 0. After all cases the width
// is still 0 and the device id still -1, so no failed open leaves partial state.
TEST_F(VideoCamera, BadOpensFailAndLeaveTheCameraClosed) {
    const std::string text = folder_.file("notes.mp4");
    std::ofstream(text) << "no video here";
    const int pattern = camera_id_of_kind(LUMO_CAMERA_TEST_PATTERN);
    const int file = camera_id_of_kind(LUMO_CAMERA_FILE);
    struct open_case {
        const char* what;
        const char* file;
        int size_code, device_id, frame_rate_fps;
    };
    const open_case cases[] = {
        {"negative id", nullptr, LUMO_SIZE_360P, -1, 20},
        {"id past the list", nullptr, LUMO_SIZE_360P, file + 1, 20},
        {"picture larger than a frame record", nullptr, LUMO_SIZE_VGA, pattern, 20},
        {"4CIF", nullptr, LUMO_SIZE_4CIF, pattern, 20},
        {"zero frame rate", nullptr, LUMO_SIZE_360P, pattern, 0},
        {"file camera without file", nullptr, LUMO_SIZE_360P, file, 20},
        {"missing file", "/no/such/file.mp4", LUMO_SIZE_360P, file, 20},
        {"not a video", text.c_str(), LUMO_SIZE_360P, file, 20},
    };
    // Without this, the environment could supply a file to the "file camera without file" case.
    unsetenv("LUMO_CAMERA_FILE");
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null file in a case clears any path set by the case before it.
        lumo_camera_set_file(c.file);
        EXPECT_FALSE(camera_->open(c.size_code, c.device_id, c.frame_rate_fps));
        EXPECT_FALSE(camera_->is_open());
        EXPECT_EQ(camera_->grab(frame_.get()), 0);
    }
    EXPECT_EQ(camera_->width(), 0);
    EXPECT_EQ(camera_->device_id(), -1);
}

// After close, grab returns 0 even for a null frame. Opening again restarts the numbering at 0,
// read at the QCIF size 176 x 144.
TEST_F(VideoCamera, CloseEndsGrabbingAndOpenStartsAgain) {
    const int pattern = camera_id_of_kind(LUMO_CAMERA_TEST_PATTERN);
    ASSERT_TRUE(camera_->open(LUMO_SIZE_QCIF, pattern, 30));
    EXPECT_NE(camera_->grab(frame_.get()), 0);
    camera_->close();
    EXPECT_EQ(camera_->grab(frame_.get()), 0);
    EXPECT_EQ(camera_->grab(nullptr), 0);
    ASSERT_TRUE(camera_->open(LUMO_SIZE_QCIF, pattern, 30));
    const bytes picture = grab_picture(*camera_, frame_.get());
    EXPECT_EQ(lumo_video::read_test_pattern_number(picture.data(), 176, 144), 0);
}

}  // namespace
