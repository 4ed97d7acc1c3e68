// A show with a page session, through the whole service: the real controller, transport and
// recorder, the reference media server and the page peer. The recording taps the send queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "annexb.h"
#include "lumoVideo.h"
#include "lumo_assistant.h"
#include "lumo_flv_reader.h"
#include "lumo_media_server.h"
#include "lumo_msg.h"
#include "lumo_page_show.h"
#include "lumo_pattern_frames.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"

namespace {

bool has_idr(const std::vector<uint8_t>& access_unit) {
    for (const auto& unit : lumo_video::split_annexb(access_unit)) {
        if (lumo_video::nal_type(unit) == lumo_video::kNalTypeIdr)
            return true;
    }
    return false;
}

int test_pattern_camera() {
    lumo_camera_info cameras[16];
    const int count = lumo_camera_list(cameras, 16);
    for (int i = 0; i < count; ++i) {
        if (cameras[i].kind == LUMO_CAMERA_TEST_PATTERN)
            return cameras[i].device_id;
    }
    return -1;
}

int wav_microphone(lumo_assistant& service) {
    char names[16][260] = {};
    int count = 16;
    if (service.getInputAudioDev(names, &count) != 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (std::string(names[i]) == "WAV File Microphone")
            return i;
    }
    return -1;
}

// The access units from the first key frame on, written as one H.264 elementary stream file.
size_t write_from_first_key_frame(const std::vector<std::vector<uint8_t>>& units,
                                  const std::string& path) {
    auto first_key = units.begin();
    while (first_key != units.end() && !has_idr(*first_key))
        ++first_key;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    for (auto unit = first_key; unit != units.end(); ++unit)
        std::fwrite(unit->data(), 1, unit->size(), file);
    std::fclose(file);
    return static_cast<size_t>(units.end() - first_key);
}

template <typename T>
int desktop(lumo_assistant& service, uint32_t msg_id, T record) {
    MsgHead head{};
    head.msg_id = msg_id;
    return service.procSyncMsg(0, &head, &record, sizeof record, nullptr);
}

// A show with a WAV microphone: voice and pictures on the same millisecond clock, so some audio
// frames share their stamp with a video frame. Both the recording and the media server get every
// picture from the first key frame on.
TEST(ShowRecording, WithAPageSessionTheFileAndTheServerGetEveryPicture) {
    lumo_test::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    lumo_test::write_file(wav, lumo_test::make_wav(lumo_test::tone(2 * 44100, 440, 8000)));
    setenv("LUMO_MIC_FILE", wav.c_str(), 1);
    std::FILE* id = std::fopen(dir.file("lumosn.eac").c_str(), "wb");
    std::fputs("0123456789abcdef0123456789abcdef", id);
    std::fclose(id);
    setenv("LUMO_DATA_HOME", dir.path().c_str(), 1);
    setenv("LUMO_PAGE_PORT", "0", 1);
    setenv("LUMO_PAGE_WS_PORT", "0", 1);
    setenv("LUMO_LAUNCHER_PORT", std::to_string(lumo_test::closed_port()).c_str(), 1);
    setenv("LUMO_LAUNCHER_PATH", dir.file("no-launcher").c_str(), 1);
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);

    lumo_media_server server;
    ASSERT_TRUE(server.start());
    server.set_capture(true);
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
    ASSERT_EQ(desktop(service, LUMO_UI_VOICE, tLUMO_UI_VOICE{0, wav_microphone(service)}), 0);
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
    unsetenv("LUMO_MIC_FILE");

    EXPECT_EQ("", lumo_test::recorded_show_faults(flv));
    const lumo_test::FlvFile file = lumo_test::parse_flv(flv);
    EXPECT_GT(lumo_test::count_tags(file, lumo_test::kFlvVideoTag), 50u);
    EXPECT_GT(lumo_test::count_tags(file, lumo_test::kFlvAudioTag), 100u);

    const std::string received = dir.file("received.h264");
    const size_t units = write_from_first_key_frame(server.captured_video(), received);
    ASSERT_GT(units, 50u);
    const std::vector<int> numbers = lumo_test::decoded_pattern_numbers(received, 480, 360, "h264");
    EXPECT_EQ(numbers.size(), units);
    EXPECT_EQ("", lumo_test::first_break_in_numbers(numbers));
    EXPECT_EQ(lumo_test::ffprobe_figure(received, "v:0", "-count_frames", "nb_read_frames"),
              static_cast<long>(units));
}

}  // namespace
