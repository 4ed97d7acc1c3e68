// A show with a page session, through the whole service: the real controller, transport and
// recorder, the reference media server and the page peer. The recording taps the send queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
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
#include "lumo_publish_servers.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"
#include "service_show_support.h"

namespace {

bool has_idr(const std::vector<uint8_t>& access_unit) {
    for (const auto& unit : lumo_video::split_annexb(access_unit)) {
        if (lumo_video::nal_type(unit) == lumo_video::kNalTypeIdr)
            return true;
    }
    return false;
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

// The environment of a presenter in dir whose microphone is a WAV file playing a tone.
void tone_presenter_environment(const lumo_test::TempDir& dir) {
    const std::string wav = dir.file("tone.wav");
    lumo_test::write_file(wav, lumo_test::make_wav(lumo_test::tone(2 * 44100, 440, 8000)));
    setenv("LUMO_MIC_FILE", wav.c_str(), 1);
    show_test::presenter_environment(dir.path().string(), "0123456789abcdef0123456789abcdef");
}

// Starts, or with stop stops, the recording into path as the desktop does.
int desktop_record(lumo_assistant& service, const std::string& path, bool stop = false) {
    tLUMO_UI_RECORD record{};
    std::snprintf(record.record_path, sizeof record.record_path, "%s", path.c_str());
    record.record_stop = stop ? 1 : 0;
    return show_test::desktop(service, LUMO_UI_RECORD, record);
}

// The page logs in with the media server, the desktop opens camera and microphone, the page
// starts sending on role 0 and the server gets media.
void start_page_show(lumo_assistant& service, lumo_page_show& page, lumo_media_server& server) {
    ASSERT_EQ(page.open("127.0.0.1", static_cast<uint32_t>(server.send_port()),
                        static_cast<uint32_t>(server.receive_port())),
              0)
        << page.error();
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.registrations_a() >= 1; }));
    ASSERT_EQ(show_test::open_camera_and_voice(service), 0);
    ASSERT_EQ(page.start(0, 20), 1);
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.media_packets() > 0; }));
}

// A show with a WAV microphone: voice and pictures on the same millisecond clock, so some audio
// frames share their stamp with a video frame. Both the recording and the media server get every
// picture from the first key frame on.
TEST(ShowRecording, WithAPageSessionTheFileAndTheServerGetEveryPicture) {
    lumo_test::TempDir dir;
    tone_presenter_environment(dir);

    lumo_media_server server;
    ASSERT_TRUE(server.start());
    server.set_capture(true);
    lumo_assistant service;
    ASSERT_EQ(service.run(), 0);
    lumo_page_show page(service.page_port(), dir.path().string());
    ASSERT_NO_FATAL_FAILURE(start_page_show(service, page, server));

    const std::string flv = dir.file("show.flv");
    ASSERT_EQ(desktop_record(service, flv), 0);
    const int packets_at_start = server.media_packets();
    ASSERT_TRUE(
        lumo_test::wait_until([&] { return server.media_packets() > packets_at_start + 400; }));
    ASSERT_EQ(desktop_record(service, flv, true), 0);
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

namespace {

// The service stops while everything runs: camera, voice with its level reports, a song and a
// recording without a page. Every thread of the controller ends before the sinks it calls, and
// the recording is closed whole.
TEST(ShowRecording, StopEndsAShowWithEverythingOpen) {
    lumo_test::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    lumo_test::write_file(wav, lumo_test::make_wav(lumo_test::tone(2 * 44100, 440, 8000)));
    setenv("LUMO_MIC_FILE", wav.c_str(), 1);
    const std::string song = dir.file("song.mp3");
    ASSERT_TRUE(lumo_test::write_tone_mp3(song, 660, 60));
    show_test::presenter_environment(dir.path().string(), "0123456789abcdef0123456789abcdef");

    std::atomic<int> levels{0};
    lumo_assistant service;
    service.setMsgCallback(
        [](int, MsgHead* head, void*, unsigned, void* user_data) {
            if (head->msg_id == LUMO_UI_TONE_VAL)
                ++*static_cast<std::atomic<int>*>(user_data);
            return 0;
        },
        &levels);
    ASSERT_EQ(service.run(), 0);
    ASSERT_EQ(show_test::open_camera_and_voice(service), 0);
    tLUMO_UI_MUSIC_PLAY play{};
    std::snprintf(play.music_path, sizeof play.music_path, "%s", song.c_str());
    ASSERT_EQ(show_test::desktop(service, LUMO_UI_MUSIC_PLAY, play), 0);
    const std::string flv = dir.file("show.flv");
    ASSERT_EQ(desktop_record(service, flv), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] {
        return levels > 20 &&
               lumo_test::count_tags(lumo_test::parse_flv(flv), lumo_test::kFlvAudioTag) > 50;
    }));
    service.stop();
    unsetenv("LUMO_PLAYBACK_DEVICE");
    unsetenv("LUMO_MIC_FILE");

    const lumo_test::FlvFile file = lumo_test::parse_flv(flv);
    EXPECT_TRUE(file.whole);
    EXPECT_DOUBLE_EQ(lumo_test::metadata_number(file, "filesize"), static_cast<double>(file.size));
    EXPECT_EQ("", lumo_test::recorded_show_faults(flv));
}

}  // namespace

namespace {

// Publishing beside a page session: nginx with the RTMP module gets the same show as the
// platform's media server, dies mid-show and comes back.
constexpr const char* kKey = "s3cr3t-page-key";

// The publish notices the service raised, in order.
class PublishNotices {
public:
    static int on_notice(int, MsgHead* head, void* payload, unsigned length, void* self) {
        if (head->msg_id == LUMO_UI_PUBLISH_STATUS && length == sizeof(tLUMO_UI_PUBLISH_STATUS)) {
            auto* notices = static_cast<PublishNotices*>(self);
            std::lock_guard<std::mutex> guard(notices->mutex_);
            tLUMO_UI_PUBLISH_STATUS status;
            std::memcpy(&status, payload, sizeof status);
            notices->seen_.push_back(status);
        }
        return 0;
    }
    int count(int32_t state) {
        std::lock_guard<std::mutex> guard(mutex_);
        int found = 0;
        for (const auto& status : seen_)
            found += status.state == state ? 1 : 0;
        return found;
    }
    std::vector<tLUMO_UI_PUBLISH_STATUS> all() {
        std::lock_guard<std::mutex> guard(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<tLUMO_UI_PUBLISH_STATUS> seen_;
};

// The video tags in the index-th file the RTMP server recorded, 0 while it is not there. The
// platform's stream has 500 kbit/s at 20 pictures a second: 50 KB is less than one second.
size_t recorded_pictures(const lumo_test::RtmpServer& rtmp, size_t index) {
    const auto files = rtmp.recordings();
    if (files.size() <= index)
        return 0;
    return lumo_test::count_tags(lumo_test::parse_flv(files[index].string()),
                                 lumo_test::kFlvVideoTag);
}

// More than one group of pictures (a key frame every 40 pictures) on each connection.
constexpr size_t kPicturesPerConnection = 60;

TEST(PublishWithAPage, ServerDeathNeitherStopsThePlatformTransportNorTheRecording) {
    lumo_test::TempDir dir;
    tone_presenter_environment(dir);
    std::filesystem::create_directories(dir.path() / "rtmp");
    lumo_test::RtmpServer rtmp(dir.path() / "rtmp");
    ASSERT_TRUE(rtmp.start()) << rtmp.log();

    lumo_media_server server;
    ASSERT_TRUE(server.start());
    server.set_capture(true);
    PublishNotices notices;
    lumo_assistant service;
    service.setMsgCallback(&PublishNotices::on_notice, &notices);
    ASSERT_EQ(service.run(), 0);
    lumo_page_show page(service.page_port(), dir.path().string());
    ASSERT_NO_FATAL_FAILURE(start_page_show(service, page, server));

    const std::string flv = dir.file("show.flv");
    ASSERT_EQ(desktop_record(service, flv), 0);
    tLUMO_UI_PUBLISH publish{};
    std::snprintf(publish.url, sizeof publish.url, "rtmp://127.0.0.1:%u/live", rtmp.port());
    std::snprintf(publish.key, sizeof publish.key, "%s", kKey);
    ASSERT_EQ(show_test::desktop(service, LUMO_UI_PUBLISH, publish), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return notices.count(LUMO_PUBLISH_LIVE) > 0; }));
    ASSERT_TRUE(lumo_test::wait_until(
        [&] { return recorded_pictures(rtmp, 0) >= kPicturesPerConnection; }));

    rtmp.kill_now();
    ASSERT_TRUE(lumo_test::wait_until([&] { return notices.count(LUMO_PUBLISH_RETRYING) > 0; }));
    // The platform's media server keeps getting the show while the RTMP server is gone.
    const int packets_at_kill = server.media_packets();
    ASSERT_TRUE(
        lumo_test::wait_until([&] { return server.media_packets() > packets_at_kill + 100; }));
    ASSERT_TRUE(rtmp.start()) << rtmp.log();
    ASSERT_TRUE(lumo_test::wait_until([&] {
        return recorded_pictures(rtmp, 1) >= kPicturesPerConnection;
    })) << rtmp.log();

    publish.publish_stop = 1;
    ASSERT_EQ(show_test::desktop(service, LUMO_UI_PUBLISH, publish), 0);
    EXPECT_EQ(1, notices.count(LUMO_PUBLISH_STOPPED));
    ASSERT_EQ(desktop_record(service, flv, true), 0);
    EXPECT_EQ(page.stop(), 1);
    page.close();
    service.stop();
    rtmp.stop();
    unsetenv("LUMO_PLAYBACK_DEVICE");
    unsetenv("LUMO_MIC_FILE");

    // Notices and the log show the target only with its key masked.
    for (const auto& status : notices.all()) {
        EXPECT_EQ(std::string::npos, std::string(status.url).find(kKey));
        EXPECT_NE(std::string::npos, std::string(status.url).find("/live/****"));
    }
    const std::string log = lumo_test::command_output("cat '" + dir.file("halvorn.log") + "'");
    EXPECT_NE(std::string::npos, log.find("/live/****")) << log;
    EXPECT_EQ(std::string::npos, log.find(kKey));
    // The recording holds every picture; so does what the platform's media server got.
    EXPECT_EQ("", lumo_test::recorded_show_faults(flv));
    const std::string platform = dir.file("platform.h264");
    ASSERT_GT(write_from_first_key_frame(server.captured_video(), platform), 50u);
    EXPECT_EQ("", lumo_test::first_break_in_numbers(
                      lumo_test::decoded_pattern_numbers(platform, 480, 360, "h264")));
    // Each connection to the RTMP server starts on a key frame and decodes whole.
    const auto received = rtmp.recordings();
    ASSERT_EQ(2u, received.size());
    for (const auto& file : received) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ("", lumo_test::received_show_faults(file));
        EXPECT_GE(lumo_test::decoded_pattern_numbers(file.string(), 480, 360).size(),
                  kPicturesPerConnection - 1);
    }
}

}  // namespace
