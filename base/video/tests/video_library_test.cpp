// Library life and failure reporting: every refused input leaves its line in the debug log.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumoVideo.h"
#include "lumo_log.h"
#include "lumo_test_support.h"

namespace {

// Each test gets its own log file in a fresh temporary folder. log_text rereads the whole file on
// every call, so each check sees what was written up to that moment.
class VideoLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(vfs_log_init(log_path_.c_str()), 0); }
    void TearDown() override { vfs_log_close(); }

    std::string log_text() const {
        std::ifstream file(log_path_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // folder_ is declared before log_path_, so it is built first; log_path_'s initialiser depends
    // on it.
    lumo_test::TempDir folder_;
    const std::string log_path_ = folder_.file("video.log");
};

TEST_F(VideoLibrary, RefusedInputsAreLogged) {
    ASSERT_EQ(lumo_video_init(), 0);
    std::vector<uint8_t> picture(64 * 64 * 3);

    struct failure_case {
        std::string expected_line;
        std::function<bool()> fails;
    };
    const std::string missing_video = folder_.file("missing.mp4");
    const std::string gif_picture = folder_.file("shot.gif");
    // Each case pairs the log line that must appear with a call that must report failure. The
    // lambdas capture picture and the paths by reference, and these outlive the loop.
    const failure_case cases[] = {
        {"Camera::open no camera with id 999",
         [&] { return !std::unique_ptr<Camera>(create_camera())->open(2, 999, 20); }},
        {"Camera::open size code 3 (640x480) is larger than a frame record",
         [&] { return !std::unique_ptr<Camera>(create_camera())->open(3, 0, 20); }},
        {"open video file " + missing_video,
         [&] {
             return !std::unique_ptr<common_video_decode>(
                         create_comm_video_decoder(missing_video.c_str(), 64, 64, 0))
                         ->open();
         }},
        {"create_picture_mix " + missing_video + " err",
         [&] { return create_picture_mix(missing_video.c_str()) == nullptr; }},
        {"PicScale3 bad arguments 64x64 -> 31x32",
         [&] { return PicScale3(picture.data(), picture.data(), 64, 64, 31, 32) == -1; }},
        {"PicScale_bgr242bgr24 bad arguments 0x64 -> 32x32",
         [&] { return PicScale_bgr242bgr24(picture.data(), picture.data(), 0, 64, 32, 32) == -1; }},
        {"lumo_create_picture unknown picture type " + gif_picture,
         [&] { return lumo_create_picture(gif_picture.c_str(), picture.data(), 8, 8, 0) == -1; }},
        {"create_H264Encoder bad bit rate 10", [&] { return create_H264Encoder(10) == nullptr; }},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.expected_line);
        EXPECT_TRUE(c.fails());
        // The whole log is searched, so the line only has to appear somewhere, and entries from
        // earlier cases stay in the file.
        EXPECT_NE(log_text().find(c.expected_line), std::string::npos);
    }
    lumo_video_destory();
}

TEST_F(VideoLibrary, CodecLibraryMessagesReachTheLogWhileInitialised) {
    const std::string damaged = folder_.file("damaged.mp4");
    // The file is 64 zero bytes, an "ftypisom" tag and filler, so opening it makes the codec
    // library report errors.
    std::ofstream(damaged) << std::string(64, '\0') << "ftypisom" << std::string(4000, 'x');
    ASSERT_EQ(lumo_video_init(), 0);
    // Two inits followed by one destroy must leave the codec library's messages still routed to
    // the log.
    ASSERT_EQ(lumo_video_init(), 0);  // a second controller
    lumo_video_destory();             // the first one goes; routing stays for the second
    std::unique_ptr<common_video_decode> decoder(
        create_comm_video_decoder(damaged.c_str(), 64, 64, 0));
    EXPECT_FALSE(decoder->open());
    // The codec library's messages are expected with the "ffmpeg: " prefix.
    EXPECT_NE(log_text().find("ffmpeg: "), std::string::npos);
    lumo_video_destory();
    // A third destroy after two inits is expected to do no harm.
    lumo_video_destory();  // one too many is harmless
}

}  // namespace
