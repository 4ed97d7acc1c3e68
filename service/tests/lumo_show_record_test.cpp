// A show with a page session, through the whole service: the real controller, transport and
// recorder, the reference media server and the page peer. The recording taps the send queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lumoVideo.h"
#include "lumo_assistant.h"
#include "lumo_media_server.h"
#include "lumo_msg.h"
#include "lumo_page_show.h"
#include "lumo_test_support.h"

namespace {

int test_pattern_camera() {
    lumo_camera_info cameras[16];
    const int count = lumo_camera_list(cameras, 16);
    for (int i = 0; i < count; ++i) {
        if (cameras[i].kind == LUMO_CAMERA_TEST_PATTERN)
            return cameras[i].device_id;
    }
    return -1;
}

int silent_microphone(lumo_assistant& service) {
    char names[16][260] = {};
    int count = 16;
    if (service.getInputAudioDev(names, &count) != 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (std::string(names[i]).find("Silent") != std::string::npos)
            return i;
    }
    return -1;
}

template <typename T>
int desktop(lumo_assistant& service, uint32_t msg_id, T record) {
    MsgHead head{};
    head.msg_id = msg_id;
    return service.procSyncMsg(0, &head, &record, sizeof record, nullptr);
}

TEST(ShowRecording, WithAPageSessionTheFileHoldsWhatGoesOut) {
    lumo_test::TempDir dir;
    std::FILE* id = std::fopen(dir.file("lumosn.eac").c_str(), "wb");
    std::fputs("0123456789abcdef0123456789abcdef", id);
    std::fclose(id);
    setenv("LUMO_DATA_HOME", dir.path().c_str(), 1);
    setenv("LUMO_PAGE_PORT", "0", 1);
    setenv("LUMO_LAUNCHER_PORT", std::to_string(lumo_test::closed_port()).c_str(), 1);
    setenv("LUMO_LAUNCHER_PATH", dir.file("no-launcher").c_str(), 1);
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);

    lumo_media_server server;
    ASSERT_TRUE(server.start());
    lumo_assistant service;
    ASSERT_EQ(service.run(), 0);
    lumo_page_show page(service.page_port(), dir.path().string());
    ASSERT_EQ(page.open("127.0.0.1", static_cast<uint32_t>(server.send_port()),
                        static_cast<uint32_t>(server.receive_port())),
              0)
        << page.error();
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.registrations_a() >= 1; }));

    ASSERT_EQ(
        desktop(service, LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{test_pattern_camera(), -1}), 0);
    ASSERT_EQ(desktop(service, LUMO_UI_VOICE, tLUMO_UI_VOICE{0, silent_microphone(service)}), 0);
    ASSERT_EQ(page.start(0, 20), 1);
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.media_packets() > 0; }));

    const std::string flv = dir.file("show.flv");
    tLUMO_UI_RECORD record{};
    std::snprintf(record.record_path, sizeof record.record_path, "%s", flv.c_str());
    ASSERT_EQ(desktop(service, LUMO_UI_RECORD, record), 0);
    const int packets_at_start = server.media_packets();
    ASSERT_TRUE(
        lumo_test::wait_until([&] { return server.media_packets() > packets_at_start + 400; }));
    record.record_stop = 1;
    ASSERT_EQ(desktop(service, LUMO_UI_RECORD, record), 0);
    EXPECT_EQ(page.stop(), 1);
    page.close();
    service.stop();
    unsetenv("LUMO_PLAYBACK_DEVICE");

    const std::string streams = lumo_test::command_output(
        "ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 "
        "'" +
        flv + "' 2>&1");
    int video_frames = 0;
    ASSERT_EQ(1, std::sscanf(streams.c_str(), "h264,%d", &video_frames)) << streams;
    EXPECT_GT(video_frames, 5);
    EXPECT_NE(std::string::npos, streams.find("aac,")) << streams;
    EXPECT_EQ(
        "", lumo_test::command_output("ffmpeg -nostdin -v error -i '" + flv + "' -f null - 2>&1"));
}

}  // namespace
