// Two presenters on one reference media server, each with its own service and page peer: what
// one sends reaches the other's page, stream restarts are asked for on the login connection and
// answered there, and a song started before sending goes out with the voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumo_assistant.h"
#include "lumo_media_server.h"
#include "lumo_msg.h"
#include "lumo_page_show.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"
#include "service_show_support.h"

namespace {

bool has_reset(lumo_page_show& page, uint32_t type, uint32_t channel) {
    const auto resets = page.media_resets();
    return std::any_of(resets.begin(), resets.end(), [&](const tLUMO_WEB_MEDIA_RESET& reset) {
        return reset.type == type && reset.channel == channel;
    });
}

// One presenter: a service of its own (data folder, machine identity) and its page.
struct Presenter {
    Presenter(const std::filesystem::path& root, const std::string& name, char id_letter) {
        const std::filesystem::path dir = root / name;
        std::filesystem::create_directories(dir);
        show_test::presenter_environment(dir.string(), std::string(32, id_letter));
        service = std::make_unique<lumo_assistant>();
        page_dir = (dir / "page").string();
        std::filesystem::create_directories(page_dir);
    }
    // Logs the page in with the server's ports and registers its channels.
    int open_page(const lumo_media_server& server) {
        page = std::make_unique<lumo_page_show>(service->page_port(), page_dir);
        const int result = page->open("127.0.0.1", static_cast<uint32_t>(server.send_port()),
                                      static_cast<uint32_t>(server.receive_port()));
        if (result != 0)
            ADD_FAILURE() << page->error();
        return result;
    }
    std::unique_ptr<lumo_assistant> service;
    std::string page_dir;
    std::unique_ptr<lumo_page_show> page;
};

TEST(TwoPresenters, ResetsGoToTheLoginConnectionAndTheSongGoesOutWithTheVoice) {
    lumo_test::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    lumo_test::write_file(wav, lumo_test::make_wav(lumo_test::tone(2 * 44100, 440, 8000)));
    setenv("LUMO_MIC_FILE", wav.c_str(), 1);
    const std::string song = dir.file("song.mp3");
    ASSERT_TRUE(lumo_test::write_tone_mp3(song, 660, 120));

    lumo_media_server server;
    ASSERT_TRUE(server.start());
    Presenter a(dir.path(), "a", 'a');
    Presenter b(dir.path(), "b", 'b');
    ASSERT_EQ(a.service->run(), 0);
    ASSERT_EQ(b.service->run(), 0);
    ASSERT_EQ(a.open_page(server), 0);
    ASSERT_EQ(b.open_page(server), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.registrations_a() >= 2; }));

    // B sends for role 1; starting pauses B's relay of role 1, which restarts that stream.
    ASSERT_EQ(show_test::open_camera_and_voice(*b.service), 0);
    ASSERT_EQ(b.page->start(1, 20), 1);
    // A plays a song before its page starts: the song starts A's voice sender, which then
    // sends for role 0.
    ASSERT_EQ(show_test::open_camera_and_voice(*a.service), 0);
    tLUMO_UI_MUSIC_PLAY play{};
    std::snprintf(play.music_path, sizeof play.music_path, "%s", song.c_str());
    ASSERT_EQ(show_test::desktop(*a.service, LUMO_UI_MUSIC_PLAY, play), 0);
    ASSERT_EQ(a.page->start(0, 20), 1);

    // Each page gets the other presenter's pictures and sound on the sender's channel.
    EXPECT_TRUE(lumo_test::wait_until(
        [&] { return a.page->audio_frames(1) > 50 && a.page->video_frames(1) > 20; }));
    EXPECT_TRUE(lumo_test::wait_until([&] {
        return b.page->audio_frames(0) > 50 && b.page->video_frames(0) > 20;
    })) << "audio "
        << b.page->audio_frames(0) << " video " << b.page->video_frames(0);
    // The restarts of the sending roles' video streams came on the login connections.
    EXPECT_TRUE(lumo_test::wait_until([&] { return has_reset(*a.page, 0, 0); }));
    EXPECT_TRUE(lumo_test::wait_until([&] { return has_reset(*b.page, 0, 1); }));

    // B logs in again (its camera closed: channels register in setup mode only): its new
    // channels send under new stream sources, so A's receive channels of role 1 restart. A's
    // page answers on its login connection and the sound flows again.
    EXPECT_EQ(b.page->stop(), 1);
    b.page->close();
    ASSERT_EQ(show_test::desktop(*b.service, LUMO_UI_CAMERA_CLOSE, 0), 0);
    ASSERT_EQ(b.open_page(server), 0);
    ASSERT_EQ(show_test::desktop(*b.service, LUMO_UI_CAMERA_OPEN,
                                 tLUMO_UI_CAMERA_OPEN{show_test::test_pattern_camera(), -1}),
              0);
    ASSERT_EQ(b.page->start(1, 20), 1);
    ASSERT_TRUE(lumo_test::wait_until([&] { return has_reset(*a.page, 1, 1); }));
    const uint64_t audio_after_restart = a.page->audio_frames(1);
    EXPECT_TRUE(lumo_test::wait_until([&] {
        return a.page->audio_frames(1) > audio_after_restart + 50;
    })) << a.page->audio_frames(1)
        << " audio frames, " << audio_after_restart << " at the restart";

    // Nothing but media frames arrived on the media connections.
    EXPECT_EQ(0u, a.page->malformed_frames());
    EXPECT_EQ(0u, b.page->malformed_frames());

    // Both services stop with camera, voice, music, page session and sending running.
    a.service->stop();
    b.service->stop();
    a.page->close();
    b.page->close();
    unsetenv("LUMO_PLAYBACK_DEVICE");
    unsetenv("LUMO_MIC_FILE");
}

}  // namespace
