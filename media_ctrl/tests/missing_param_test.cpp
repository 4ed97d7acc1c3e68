// Without media_param.conf in the install folder the camera and the encoder are refused. Runs
// in a process of its own: the parameters, once read, are kept for the life of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "lumo_media_ctrl.h"
#include "lumo_test_support.h"
#include "media_test_support.h"

namespace {

TEST(MissingParameterFile, CameraAndEncoderAreRefused) {
    media_test::capture_log();
    lumo_test::TempDir config;
    lumo_test::TempDir install;
    std::filesystem::create_directories(config.path() / "halv");
    std::ofstream(config.file("halv/registry.ini"))
        << "[Software\\halv]\nLocation=" << install.path().string() << "\n";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);

    std::unique_ptr<lumo_media_ctrl> ctrl(create_media_ctrl(nullptr));
    EXPECT_EQ(ctrl->open_camera(media_test::test_pattern_camera_id(), -1), -1);
    EXPECT_TRUE(media_test::log_contains("get video param err"));
    EXPECT_TRUE(media_test::log_contains("open " + install.file("media_param.conf") + " err"));
    void* sps = nullptr;
    void* pps = nullptr;
    int sps_len = 0;
    int pps_len = 0;
    EXPECT_EQ(ctrl->get_x264_encode_info(&sps, &sps_len, &pps, &pps_len), -1);

    // A file that appears later is read then.
    std::ofstream(install.file("media_param.conf"))
        << "hevc_br 1\nlocal_h264_br 300000\nremote_h264_br 1\nsmall_h264_br 100000\n"
           "hevc_gop 1\nlocal_h264_gop 20\nremote_h264_gop 20\nframe_rate 10\nforce_h264 1\n"
           "live_timeout 30\n";
    EXPECT_EQ(ctrl->get_x264_encode_info(&sps, &sps_len, &pps, &pps_len), 0);
    EXPECT_EQ(ctrl->open_camera(media_test::test_pattern_camera_id(), -1), 0);
}

}  // namespace
