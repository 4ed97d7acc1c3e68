/*
 * Tests for CServiceBridge, which takes notices raised by service threads, copies them and hands
 * them to the UI thread as notice_arrived. The bridge hands nothing over while it is detached.
 * Notices that change the show are handled before the raising thread goes on, and the others are
 * queued. Music progress passes through a throttle and only while music plays. Camera pictures go
 * through a mailbox that keeps only the newest frame. The last tests run a test service in a
 * temporary folder and check creation, calls, stopping and a UI that calls the service while
 * notices arrive.
 */
#include "bridge/service_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "lumoVideo.h"
#include "lumo_page_client.h"

namespace {

using lumo_test::process_until;
using lumo_test::raise_here;

// A picture of exactly kPictureBytes bytes, all set to value. on_picture refuses a picture that is
// one byte shorter.
std::vector<uint8_t> picture(uint8_t value) {
    return std::vector<uint8_t>(CServiceBridge::kPictureBytes, value);
}

}  // namespace

TEST(NoticeThrottle, PassesLimitNoticesThenDropsOne) {
    for (const int limit : {4, 5}) {
        SCOPED_TRACE(limit);
        CNoticeThrottle throttle(limit);
        int passed = 0;
        // Runs six rounds of limit + 1 calls. For limit 4 that is 30 calls, of which 24 must pass,
        // one dropped per round of five.
        for (int i = 0; i < (limit + 1) * 6; ++i)
            passed += throttle.pass() ? 1 : 0;
        EXPECT_EQ(limit * 6, passed);
    }
}

TEST(ServiceBridge, NoticeFromAServiceThreadArrivesCopiedOnTheUiThread) {
    CServiceBridge bridge;
    bridge.set_attached(true);
    std::vector<CServiceNotice> seen;
    std::vector<bool> on_ui_thread;
    QObject::connect(&bridge, &CServiceBridge::notice_arrived, [&](const CServiceNotice& n) {
        seen.push_back(n);
        on_ui_thread.push_back(QThread::currentThread() == qApp->thread());
    });
    int32_t role = 2;
    EXPECT_EQ(0, lumo_test::raise_notice(bridge, LUMO_UI_START_PLAY, &role, 4));
    role = 7;  // the notice was copied: changing the caller's buffer changes nothing
    // live_state already shows the role 2 from START_PLAY, read when the notice was raised, even
    // though the later change to role has no effect.
    EXPECT_EQ(2, bridge.live_state());
    EXPECT_EQ(0, lumo_test::raise_notice(bridge, LUMO_UI_LOGOUT, nullptr, 0));
    EXPECT_EQ(0,
              lumo_test::raise_notice(bridge, LUMO_UI_WEB_NOTIFY, nullptr, 0));  // not handed over
    // Only two notices arrive because WEB_NOTIFY returned 0 but was not handed over.
    ASSERT_TRUE(process_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(LUMO_UI_START_PLAY, seen[0].msg_id);
    EXPECT_EQ(2, seen[0].word(0));
    EXPECT_EQ(LUMO_UI_LOGOUT, seen[1].msg_id);
    EXPECT_TRUE(seen[1].payload.isEmpty());
    EXPECT_EQ((std::vector<bool>{true, true}), on_ui_thread);
}

TEST(ServiceBridge, MalformedLoginOrShowStartShowsItsBoxAndIsNotHandedOver) {
    // AnsweringNotifier collects the message boxes the bridge shows, so the test can read their
    // texts and captions.
    lumo_test::AnsweringNotifier boxes;
    CServiceBridge bridge;
    bridge.set_attached(true);
    int handed_over = 0;
    QObject::connect(&bridge, &CServiceBridge::notice_arrived, [&] { ++handed_over; });
    const uint8_t three[3] = {1, 2, 3};
    // Three bytes are too short for a login, and START_PLAY comes with no payload. Both calls
    // return -1, and each shows its own box.
    EXPECT_EQ(-1, lumo_test::raise_notice(bridge, LUMO_UI_LOGIN, three, 3));
    EXPECT_EQ(-1, lumo_test::raise_notice(bridge, LUMO_UI_START_PLAY, nullptr, 0));
    ASSERT_TRUE(process_until([&] { return boxes.boxes.size() == 2; }));
    EXPECT_EQ((QStringList{"登陆参数有误", "开播参数有误"}), boxes.texts());
    EXPECT_EQ(QString("Lumo助手"), boxes.boxes[0].caption);
    EXPECT_EQ(0, handed_over);
    EXPECT_EQ(CServiceBridge::kNoShow, bridge.live_state());
}

TEST(ServiceBridge, DetachedBridgeDropsNotices) {
    CServiceBridge bridge;
    int handed_over = 0;
    QObject::connect(&bridge, &CServiceBridge::notice_arrived, [&] { ++handed_over; });
    // While detached, raising fails at once with -1.
    EXPECT_EQ(-1, lumo_test::raise_notice(bridge, LUMO_UI_SERVICE_RUN, nullptr, 0));
    bridge.set_attached(true);
    EXPECT_EQ(0, raise_here(bridge, LUMO_UI_MUSIC_OVER, nullptr, 0));
    // The notice was queued while the bridge was attached. Detaching before events run must still
    // drop it, so attachment is also checked when the notice is handled.
    bridge.set_attached(false);  // the window went away before the notice was handled
    QCoreApplication::processEvents();
    EXPECT_EQ(0, handed_over);
}

// The notices that change the show are handled on the UI thread before the service thread goes
// on; the others are only queued.
TEST(ServiceBridge, ShowNoticesAreHandledBeforeTheServiceThreadGoesOn) {
    CServiceBridge bridge;
    bridge.set_attached(true);
    std::vector<uint32_t> seen;
    QObject::connect(&bridge, &CServiceBridge::notice_arrived,
                     [&](const CServiceNotice& n) { seen.push_back(n.msg_id); });
    const int32_t word = 1;
    for (const uint32_t id : {LUMO_UI_LOGIN, LUMO_UI_LOGOUT, LUMO_UI_SERVICE_RUN,
                              LUMO_UI_START_PLAY, LUMO_UI_STOP_PLAY}) {
        SCOPED_TRACE(id);
        seen.clear();
        // seen is checked without running events, so each of these five notices must have been
        // handed over before raise_notice returned.
        EXPECT_EQ(0, lumo_test::raise_notice(bridge, id, &word, 4));
        EXPECT_EQ(std::vector<uint32_t>{id}, seen);
    }
    seen.clear();
    std::thread([&] { raise_here(bridge, LUMO_UI_MUSIC_OVER, nullptr, 0); }).join();
    // MUSIC_OVER from another thread has not arrived after the thread ends; it arrives only once
    // UI events run.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(process_until([&] { return seen.size() == 1; }));
}

// A service thread that waits for the UI thread is released when the service stops, so that
// the service's threads can be joined while the UI thread is busy stopping it.
TEST(ServiceBridge, StoppingReleasesAServiceThreadThatWaitsForTheUi) {
    lumo_test::TempDir dir;
    lumo_test::use_test_service(dir);
    CServiceBridge bridge;
    bridge.set_attached(true);
    // create returns 1 when it starts the service, and 0 when a service already exists (see
    // RunsTheServiceAndStopsIt).
    ASSERT_EQ(1, bridge.create());
    std::atomic<bool> returned{false};
    std::thread service([&] {
        const int32_t room = 0;
        raise_here(bridge, LUMO_UI_LOGIN, &room, 4);
        returned = true;
    });
    // No event loop runs while the service thread's LOGIN waits, so join would block for good
    // unless stop releases that wait.
    bridge.stop();  // no UI events run meanwhile
    service.join();
    EXPECT_TRUE(returned);
}

TEST(ServiceBridge, MusicProgressPassesFourOfFiveAndOnlyWhileMusicPlays) {
    CServiceBridge bridge;
    bridge.set_attached(true);
    std::vector<int> positions;
    QObject::connect(&bridge, &CServiceBridge::notice_arrived, [&](const CServiceNotice& n) {
        if (n.msg_id == LUMO_UI_MUSIC_STEP)
            positions.push_back(n.word(1));
    });
    std::thread service([&] {
        for (int i = 1; i <= 10; ++i) {
            // Music plays for steps 1 to 5 and stops for 6 to 10, with word(1) carrying the step
            // number.
            bridge.set_music_playing(i <= 5);
            const int32_t step[2] = {200000, i};
            raise_here(bridge, LUMO_UI_MUSIC_STEP, step, sizeof step);
        }
    });
    service.join();
    // After four positions arrive, one more processEvents lets any fifth queued notice show up.
    // The exact comparison then proves only 1 to 4 passed: step 5 was throttled and 6 to 10 were
    // not playing.
    process_until([&] { return positions.size() >= 4; });
    QCoreApplication::processEvents();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), positions);
}

TEST(ServiceBridge, PicturesPassOnlyWhileThePreviewPlaysAndASlowUiGetsTheNewest) {
    CServiceBridge bridge;
    int ready = 0;
    QObject::connect(&bridge, &CServiceBridge::frame_ready, [&] { ++ready; });
    auto first = picture(1);
    // The preview is not playing yet, so the picture is refused.
    EXPECT_EQ(-1, CServiceBridge::on_picture(first.data(), first.size(), &bridge));
    bridge.set_preview_playing(true);
    std::thread camera([&] {
        // Thirty pictures, valued 10 to 39, arrive before the UI runs. One frame_ready is
        // expected, the newest (39) is kept, and the other 29 count as dropped.
        for (uint8_t value = 10; value < 40; ++value) {
            auto p = picture(value);
            CServiceBridge::on_picture(p.data(), p.size(), &bridge);
        }
    });
    camera.join();
    ASSERT_TRUE(process_until([&] { return ready > 0; }));
    EXPECT_EQ(1, ready);  // one hand-over for the whole batch
    std::vector<uint8_t> taken;
    ASSERT_TRUE(bridge.take_frame(taken));
    EXPECT_EQ(picture(39), taken);
    EXPECT_EQ(29u, bridge.dropped_frames());
    // The mailbox is empty after a take until the next picture comes.
    EXPECT_FALSE(bridge.take_frame(taken));
    auto short_picture = picture(5);
    short_picture.pop_back();
    EXPECT_EQ(-1, CServiceBridge::on_picture(short_picture.data(), short_picture.size(), &bridge));
}

TEST(FrameMailbox, ReusesItsBuffersOnceTheSizesSettle) {
    CFrameMailbox mailbox;
    std::vector<uint8_t> taken;
    const auto a = picture(1), b = picture(2);
    EXPECT_TRUE(mailbox.put(a.data(), a.size()));
    ASSERT_TRUE(mailbox.take(taken));
    EXPECT_TRUE(mailbox.put(b.data(), b.size()));
    ASSERT_TRUE(mailbox.take(taken));
    // The test expects the buffer handed out by the second take to come back at the fourth, once
    // both sizes have been seen.
    const uint8_t* buffer_one = taken.data();
    EXPECT_TRUE(mailbox.put(a.data(), a.size()));
    ASSERT_TRUE(mailbox.take(taken));
    EXPECT_TRUE(mailbox.put(b.data(), b.size()));
    ASSERT_TRUE(mailbox.take(taken));
    EXPECT_EQ(buffer_one, taken.data());
    EXPECT_EQ(b, taken);
}

class BridgeWithService : public ::testing::Test {
protected:
    void SetUp() override { lumo_test::use_test_service(dir_); }
    lumo_test::TempDir dir_;
};

TEST_F(BridgeWithService, RunsTheServiceAndStopsIt) {
    CServiceBridge bridge;
    bridge.set_attached(true);
    std::vector<uint32_t> notices;
    QObject::connect(&bridge, &CServiceBridge::notice_arrived,
                     [&](const CServiceNotice& n) { notices.push_back(n.msg_id); });
    // Before create there is no service, so send calls nothing and returns 0.
    EXPECT_EQ(0, bridge.send(LUMO_UI_KTV_MODE));  // no service: nothing is called
    ASSERT_EQ(1, bridge.create());
    EXPECT_EQ(0, bridge.create());
    ASSERT_TRUE(process_until([&] { return !notices.empty(); }));
    EXPECT_EQ(LUMO_UI_SERVICE_RUN, notices[0]);
    // CAMERA_OPEN needs its record, so a bare send is refused, and last_result keeps that -1.
    EXPECT_EQ(-1, bridge.send(LUMO_UI_CAMERA_OPEN));  // record missing: refused
    EXPECT_EQ(-1, bridge.last_result());
    EXPECT_EQ(0, bridge.send_record(LUMO_UI_CAMERA_OPEN,
                                    tLUMO_UI_CAMERA_OPEN{lumo_test::test_pattern_camera(), -1}));
    EXPECT_EQ(0, bridge.last_result());
    EXPECT_EQ(0, bridge.send(LUMO_UI_CAMERA_CLOSE));
    bridge.stop();
    EXPECT_FALSE(bridge.exists());
}

// The service raises page notices while it holds its dispatch lock; the UI thread meanwhile
// calls the service, and answers every notice with another call. Nothing may wait on the other.
TEST_F(BridgeWithService, NoticeRaisedWhileTheUiThreadCallsTheServiceDoesNotDeadlock) {
    constexpr int kLogins = 20;
    CServiceBridge bridge;
    bridge.set_attached(true);
    int logins = 0;
    // Each notice is answered from the UI thread with another call into the service, while the
    // service may still hold its dispatch lock.
    QObject::connect(&bridge, &CServiceBridge::notice_arrived, [&](const CServiceNotice& n) {
        if (n.msg_id == LUMO_UI_LOGIN)
            ++logins;
        bridge.send_record(LUMO_UI_KTV_MODE, lumo_int_record{1});
    });
    ASSERT_EQ(1, bridge.create());
    // The page port is known only once the service has started listening, so the test waits for it
    // to become nonzero.
    ASSERT_TRUE(lumo_test::wait_until([&] { return bridge.service()->page_port() != 0; }));
    std::atomic<int> answered{0};
    // The port is captured by value before the thread starts, so the page client does not read the
    // service from another thread.
    std::thread page([&, port = bridge.service()->page_port()] {
        lumo_page_client client;
        if (client.connect(port) != 0)
            return;
        for (int i = 0; i < kLogins; ++i) {
            lumo_page_reply reply;
            if (client.login(lumo_page_client::make_login("127.0.0.1", 1), reply))
                ++answered;
        }
    });
    const bool all_seen = process_until([&] {
        // The UI thread keeps calling the service on every poll, alongside the calls made from the
        // handler.
        bridge.send_record(LUMO_UI_KTV_MODE, lumo_int_record{0});
        return logins == kLogins;
    });
    page.join();
    EXPECT_TRUE(all_seen) << logins << " logins seen";
    EXPECT_EQ(kLogins, answered.load());
    bridge.stop();
}

// A program that ends during a show stops the service with camera and microphone open.
TEST_F(BridgeWithService, StopsWithCameraAndMicrophoneOpen) {
    CServiceBridge bridge;
    ASSERT_EQ(1, bridge.create());
    ASSERT_EQ(0, bridge.send_record(LUMO_UI_CAMERA_OPEN,
                                    tLUMO_UI_CAMERA_OPEN{lumo_test::test_pattern_camera(), -1}));
    // The microphone is of the silent kind, yet the voice chain still opens and reports levels, so
    // stop has to shut down a running chain.
    ASSERT_EQ(0, bridge.send_record(
                     LUMO_UI_VOICE,
                     tLUMO_UI_VOICE{0, lumo_test::microphone_of_kind(lumo_capture_kind::silent)}));
    // The voice chain is open and reports levels while the service stops.
    bridge.stop();
    EXPECT_FALSE(bridge.exists());
}
