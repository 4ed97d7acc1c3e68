/*
 * Drives the main assistant window through its camera, tray, tabs, show roles, music notices and
 * settings window. Each test builds a ClumoAssistantDlg on a shared CServiceBridge and a
 * CIniConfig in a temporary folder, and the fixture's AnsweringNotifier answers message boxes and
 * records their texts. Tests click with QTest or raise service notices with raise_notice, then
 * pump the event loop with process_until until the window has reacted. SentMessages records what
 * the window sends, so tests can check ids, order and payload words. Tests that call
 * bridge_.create() end with bridge_.stop(), and the page tests also run a media server and a page
 * peer that logs in and starts shows.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/z_button_ex.h"
#include "lumoVideo.h"
#include "lumo_sound_capture.h"
#include "lumo_wav_writer.h"
#include "page_login.h"
#include "panels/opt_wnd.h"
#include "panels/setting_pages.h"
#include "panels/setting_wnd.h"
#include "panels/slider_wnd.h"
#include "sent_messages.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/music_watchdog.h"
#include "ui/render_wnd.h"
#include "ui/system_icon.h"
#include "ui/transport_bar.h"

namespace {

using lumo_test::process_until;
using lumo_test::raise_notice;

// Each test gets a fresh folder, notifier, settings and bridge; members are built in declaration
// order, so dir_ exists before settings_ takes its path.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs after every member exists and before the test body, so each window a test builds sees
    // what use_test_show set up in dir_ and settings_.
    void SetUp() override { lumo_test::use_test_show(dir_, settings_); }

    lumo_test::TempDir dir_;
    // Tests set its answer field to choose how a box is answered, and read texts() to see which
    // boxes appeared and in what order.
    lumo_test::AnsweringNotifier boxes_;
    CIniConfig settings_{dir_.path().string()};
    // Shared by the window and the test; create() returning 1 is the success the tests assert
    // before they use the running service.
    CServiceBridge bridge_;
};

}  // namespace

TEST_F(MainWindowTest, CameraButtonShowsTheTestPatternInThePreviewAndClosesIt) {
    ClumoAssistantDlg window(bridge_, settings_);
    // The asserts take create() returning 1 as a started service; later checks on preview_playing
    // and live_state read that running service.
    ASSERT_EQ(1, bridge_.create());
    window.show();
    EXPECT_FALSE(window.preview().playing());
    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    // On failure the joined box texts are printed, so the reason the camera did not open shows up
    // in the test output.
    ASSERT_TRUE(window.camera().is_open()) << boxes_.texts().join("|").toStdString();
    EXPECT_TRUE(window.camera_button().check());
    EXPECT_TRUE(window.tray().camera_open());
    // Waiting for three shown pictures makes sure the frame read next comes from the running
    // pattern and not from an empty preview.
    ASSERT_TRUE(process_until([&] { return window.preview().pictures_shown() >= 3; }));
    // The test pattern is a moving picture, not a blank one.
    const QImage frame = window.preview().frame();
    EXPECT_NE(frame.pixel(10, 10), frame.pixel(240, 180));

    // A second click on the same button toggles back: camera, button, preview, tray and the
    // service's preview state must all turn off together.
    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    EXPECT_FALSE(window.camera().is_open());
    EXPECT_FALSE(window.camera_button().check());
    EXPECT_FALSE(window.preview().playing());
    EXPECT_FALSE(window.tray().camera_open());
    EXPECT_FALSE(bridge_.preview_playing());
    bridge_.stop();
}

// Exit from the tray first asks a question; only an OK answer emits ended, which is counted by the
// connected lambda.
TEST_F(MainWindowTest, TrayExitAsksFirstAndEndsOnlyOnOk) {
    ClumoAssistantDlg window(bridge_, settings_);
    int ended = 0;
    QObject::connect(&window, &ClumoAssistantDlg::ended, [&] { ++ended; });
    // The expected tip and the three menu texts are compared exactly, in menu order: open,
    // version, exit.
    EXPECT_EQ(QString("Lumo助手 happy everyday"), window.tray().tip());
    EXPECT_TRUE(window.tray().is_added());
    const QStringList items = {window.tray().open_action()->text(),
                               window.tray().version_action()->text(),
                               window.tray().exit_action()->text()};
    EXPECT_EQ((QStringList{"打开窗口", "版本:1.0.108", "退出"}), items);

    // With cancel the window stays and ended stays 0; with ok it is emitted once, and both tries
    // showed the same question, so the notifier holds it twice.
    boxes_.answer = CNotifyAnswer::cancel;
    window.tray().exit_action()->trigger();
    EXPECT_EQ(0, ended);
    boxes_.answer = CNotifyAnswer::ok;
    window.tray().exit_action()->trigger();
    EXPECT_EQ(1, ended);
    EXPECT_EQ((QStringList{"您确定要离开吗, 亲?", "您确定要离开吗, 亲?"}), boxes_.texts());
}

TEST_F(MainWindowTest, TrayOpenShowsTheHiddenWindow) {
    ClumoAssistantDlg window(bridge_, settings_);
    // The window is not shown by construction; only the tray's open action makes it visible.
    EXPECT_FALSE(window.isVisible());
    window.tray().open_action()->trigger();
    EXPECT_TRUE(window.isVisible());
}

// A panel set for a tab is returned by panel(); the window starts on the options tab, and
// reset_routine goes back to it and hides the music panel.
TEST_F(MainWindowTest, PanelsPlugIntoTheirTabs) {
    ClumoAssistantDlg window(bridge_, settings_);
    auto* music = new QWidget;
    window.set_panel(ClumoAssistantDlg::Tab::music, music);
    EXPECT_EQ(music, window.panel(ClumoAssistantDlg::Tab::music));
    EXPECT_EQ(ClumoAssistantDlg::Tab::options, window.current_tab());
    window.select_tab(ClumoAssistantDlg::Tab::music);
    EXPECT_EQ(ClumoAssistantDlg::Tab::music, window.current_tab());
    window.show();
    EXPECT_TRUE(music->isVisible());
    window.reset_routine();
    EXPECT_EQ(ClumoAssistantDlg::Tab::options, window.current_tab());
    EXPECT_FALSE(music->isVisible());
}

TEST_F(MainWindowTest, EscapeAndEnterChangeNothing) {
    ClumoAssistantDlg window(bridge_, settings_);
    window.show();
    // Escape, Return and Enter are each pressed on the shown window; SCOPED_TRACE labels any
    // failure with the key value.
    for (const auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        QTest::keyClick(&window, key);
        EXPECT_TRUE(window.isVisible());
    }
}

// The file camera is made to fail by pointing it at a file that does not exist; the window must
// then show exactly one box and leave preview and service preview off.
TEST_F(MainWindowTest, CameraThatCannotOpenShowsItsBoxAndThePreviewStaysOff) {
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    // The file camera without a file cannot open.
    setenv("LUMO_CAMERA_FILE", dir_.file("missing.mp4").c_str(), 1);
    lumo_camera_info cameras[16];
    // std::min keeps the loop inside the 16 entries even if the list reports more cameras; a
    // negative count skips the loop and the ASSERT below fails.
    const int count = std::min(lumo_camera_list(cameras, 16), 16);
    int file_camera = -1;
    for (int i = 0; i < count; ++i) {
        if (cameras[i].kind == LUMO_CAMERA_FILE)
            file_camera = cameras[i].device_id;
    }
    ASSERT_GE(file_camera, 0);
    // The stored camera is the file camera's device id, so open() tries that one.
    settings_.set(CIniKey::camera, file_camera);
    EXPECT_FALSE(window.camera().open());
    // The environment is process-wide, so the variable is removed before later tests in the same
    // process can see it.
    unsetenv("LUMO_CAMERA_FILE");
    EXPECT_FALSE(window.camera().is_open());
    EXPECT_FALSE(window.preview().playing());
    EXPECT_FALSE(bridge_.preview_playing());
    EXPECT_EQ(QStringList{"摄像头打开失败"}, boxes_.texts());
    bridge_.stop();
}

// camera_index keeps a stored index that is still in the list and gives 0 otherwise, e.g. with one
// camera: 0 stays 0, 1 and -1 both give 0.
TEST(CameraSwitch, StoredCameraThatIsGoneGivesTheFirst) {
    // Called with no array and size 0, the function only returns how many cameras there are.
    const int count = lumo_camera_list(nullptr, 0);
    ASSERT_GE(count, 1);  // the test-pattern camera is always there
    EXPECT_EQ(count - 1, CCameraSwitch::camera_index(count - 1));
    EXPECT_EQ(0, CCameraSwitch::camera_index(count));
    EXPECT_EQ(0, CCameraSwitch::camera_index(-1));
}

// Text is mm:ss of position and length; the slider runs 0 to 500 with integer division, e.g. 61500
// of 245000 gives 61500*500/245000 = 125, and 999 of 3600000 gives 0.
TEST(TransportBar, ProgressTextAndPosition) {
    struct row {
        int position_ms;
        int length_ms;
        const char* text;
        int slider;
    };
    // A zero length gives 0 rather than dividing by zero; an hour-long song prints as 60:00
    // because minutes are not wrapped into hours.
    const row rows[] = {
        {0, 0, "00:00/00:00", 0},
        {61500, 245000, "01:01/04:05", 125},
        {245000, 245000, "04:05/04:05", 500},
        {300000, 245000, "05:00/04:05", 0},  // past the end: the slider stays at 0
        {999, 3600000, "00:00/60:00", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(QString(r.text), lumo_progress_text(r.position_ms, r.length_ms));
        EXPECT_EQ(r.slider, lumo_progress_position(r.position_ms, r.length_ms));
    }
}

// Role 0: login hides window and tray, the show start puts the tray back and opens the camera,
// the end of the show closes it and hides the tray, the logout brings the tray back.
TEST_F(MainWindowTest, ShowOfRoleZeroHidesBehindTheTrayAndOpensTheCamera) {
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    window.show();
    const int32_t room = 0;
    // The login notice carries a 4-byte room number; raise_notice returns 0 when the notice was
    // handed over.
    EXPECT_EQ(0, raise_notice(bridge_, LUMO_UI_LOGIN, &room, 4));
    // Notices are handled through the event loop, so the test pumps it until the login state
    // changes before checking window and tray.
    ASSERT_TRUE(process_until([&] { return window.logged_in(); }));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.tray().is_added());

    const int32_t role = 0;
    // The start notice carries the role as a 4-byte word; the camera opens in reaction, so the
    // test waits for it.
    EXPECT_EQ(0, raise_notice(bridge_, LUMO_UI_START_PLAY, &role, 4));
    ASSERT_TRUE(process_until([&] { return window.camera().is_open(); }))
        << boxes_.texts().join("|").toStdString();
    EXPECT_EQ(0, bridge_.live_state());
    EXPECT_TRUE(window.tray().is_added());
    EXPECT_TRUE(window.tray().camera_open());
    EXPECT_FALSE(window.isVisible());
    // isVisibleTo checks visibility relative to the window, which itself stays hidden during the
    // show.
    EXPECT_TRUE(window.ktv_button().isVisibleTo(&window));

    EXPECT_EQ(0, raise_notice(bridge_, LUMO_UI_STOP_PLAY));
    ASSERT_TRUE(process_until([&] { return !window.camera().is_open(); }));
    // After the stop notice the bridge reports kNoShow and the tray is removed again, while the
    // login stays.
    EXPECT_EQ(CServiceBridge::kNoShow, bridge_.live_state());
    EXPECT_FALSE(window.tray().is_added());
    EXPECT_TRUE(window.logged_in());

    EXPECT_EQ(0, raise_notice(bridge_, LUMO_UI_LOGOUT));
    ASSERT_TRUE(process_until([&] { return !window.logged_in(); }));
    EXPECT_TRUE(window.tray().is_added());
    // The whole role-0 cycle must run without showing any message box.
    EXPECT_TRUE(boxes_.texts().isEmpty()) << boxes_.texts().join("|").toStdString();
    bridge_.stop();
}

// Roles 1 and 2 are show mode: no KTV button, no music and effects tabs, KTV mode forced.
TEST_F(MainWindowTest, ShowOfRoleTwoIsShowModeAndForcesKtv) {
    ASSERT_EQ(1, bridge_.create());
    // Studio mode is stored before the window is built, so the forced switch to KTV at show start
    // is visible in both the settings and the sent KTV mode message.
    settings_.set(CIniKey::ktv_mode, ClumoAssistantDlg::kStudioMode);
    ClumoAssistantDlg window(bridge_, settings_);
    lumo_test::SentMessages sent(bridge_);
    const int32_t role = 2;
    EXPECT_EQ(0, raise_notice(bridge_, LUMO_UI_START_PLAY, &role, 4));
    ASSERT_TRUE(process_until([&] { return window.camera().is_open(); }))
        << boxes_.texts().join("|").toStdString();
    EXPECT_EQ(1, bridge_.live_state());  // 2 is kept as 1
    EXPECT_FALSE(window.ktv_button().isVisibleTo(&window));
    EXPECT_FALSE(window.tab_button(ClumoAssistantDlg::Tab::music).isEnabled());
    EXPECT_FALSE(window.tab_button(ClumoAssistantDlg::Tab::effects).isEnabled());
    EXPECT_TRUE(window.tab_button(ClumoAssistantDlg::Tab::recordings).isEnabled());
    EXPECT_TRUE(window.tray().is_added());
    // The stored mode is overwritten by the show, not only the message sent to the service.
    EXPECT_EQ(ClumoAssistantDlg::kKtvMode, settings_.get(CIniKey::ktv_mode));
    const auto ktv = sent.of(LUMO_UI_KTV_MODE);
    ASSERT_FALSE(ktv.empty());
    EXPECT_EQ(0, ktv.back().word(0));  // 0: KTV mode

    EXPECT_EQ(0, raise_notice(bridge_, LUMO_UI_STOP_PLAY));
    ASSERT_TRUE(process_until([&] { return !window.camera().is_open(); }));
    // After the stop the KTV button and the music tab come back and the tray is removed.
    EXPECT_TRUE(window.ktv_button().isVisibleTo(&window));
    EXPECT_TRUE(window.tab_button(ClumoAssistantDlg::Tab::music).isEnabled());
    EXPECT_FALSE(window.tray().is_added());
    bridge_.stop();
}

// The page logs in, starts a show with role 1 and logs out: the window follows, the camera
// opens by itself and the preview shows the test pattern.
TEST_F(MainWindowTest, PagePeerDrivesTheWindowThroughAShow) {
    lumo_test::write_file(dir_.file("lumosn.eac"), "0123456789abcdef0123456789abcdef");
    lumo_media_server server;
    // The local media server must run before the page logs in, since log_page_in is given it.
    ASSERT_TRUE(server.start());
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    window.show();
    // The service opens its page port only after create(), so the test waits until the port is
    // nonzero before connecting the page.
    ASSERT_TRUE(lumo_test::wait_until([&] { return bridge_.service()->page_port() != 0; }));
    lumo_page_show page(bridge_.service()->page_port(), dir_.path().string());
    // log_page_in returns 0 on success; on failure page.error() is printed.
    ASSERT_EQ(0, lumo_test::log_page_in(page, server)) << page.error();
    // The login was handled before the page got its answer.
    EXPECT_TRUE(window.logged_in());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.tray().is_added());
    // The service registers with the media server after login; the test waits for at least one
    // registration before starting the show.
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.registrations_a() >= 1; }));

    // The window opens camera and microphone while the service handles the start, so the first
    // try starts the show.
    EXPECT_EQ(1, lumo_test::call_beside_ui([&] { return page.start(1, 1); }))
        << boxes_.texts().join("|").toStdString() << lumo_test::read_file(dir_.file("halvorn.log"));
    // No event pumping is needed here: the camera is already open once the page's start call has
    // returned.
    EXPECT_TRUE(window.camera().is_open());
    EXPECT_EQ(1, bridge_.live_state());
    EXPECT_FALSE(window.ktv_button().isVisibleTo(&window));
    EXPECT_TRUE(window.tray().is_added());
    // The count is taken now, so the wait below needs three new pictures after the show started.
    const uint64_t shown = window.preview().pictures_shown();
    ASSERT_TRUE(process_until([&] { return window.preview().pictures_shown() >= shown + 3; }));
    // Media packets reaching the server show that the open camera and microphone feed the show.
    EXPECT_TRUE(process_until([&] { return server.media_packets() > 0; }));

    // Stopping from the page closes the camera by the time the call returns; the login stays until
    // the page closes.
    EXPECT_EQ(1, lumo_test::call_beside_ui([&] { return page.stop(); }));
    EXPECT_FALSE(window.camera().is_open());
    EXPECT_TRUE(window.ktv_button().isVisibleTo(&window));
    EXPECT_TRUE(window.logged_in());
    page.close();
    // Closing the page logs out; the window sees it through the event loop, so the test waits for
    // it.
    ASSERT_TRUE(process_until([&] { return !window.logged_in(); }));
    EXPECT_TRUE(window.tray().is_added());
    EXPECT_EQ(CServiceBridge::kNoShow, bridge_.live_state());
    bridge_.stop();
}

// A presenter who previews before the page logs in: the login's reset closes camera and
// microphone before the page registers its channels, so the registrations are taken and the
// show starts.
TEST_F(MainWindowTest, PageLoggingInWhileTheCameraIsOpenGetsItsChannels) {
    lumo_test::write_file(dir_.file("lumosn.eac"), "0123456789abcdef0123456789abcdef");
    lumo_media_server server;
    ASSERT_TRUE(server.start());
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    window.show();
    // The presenter opens the camera by hand before any login exists.
    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    ASSERT_TRUE(window.camera().is_open()) << boxes_.texts().join("|").toStdString();
    ASSERT_TRUE(lumo_test::wait_until([&] { return bridge_.service()->page_port() != 0; }));

    lumo_page_show page(bridge_.service()->page_port(), dir_.path().string());
    ASSERT_EQ(0, lumo_test::log_page_in(page, server)) << page.error();
    EXPECT_TRUE(window.logged_in());
    // The login's reset has closed the camera by the time log_page_in returns.
    EXPECT_FALSE(window.camera().is_open());
    EXPECT_EQ(1, lumo_test::call_beside_ui([&] { return page.start(1, 1); }))
        << boxes_.texts().join("|").toStdString();
    // The first start from the page succeeds and reopens the camera, and media then reaches the
    // server.
    EXPECT_TRUE(window.camera().is_open());
    EXPECT_TRUE(process_until([&] { return server.media_packets() > 0; }));
    page.close();
    bridge_.stop();
}

// Of ten progress notices the fifth and tenth are dropped, and of twelve level notices two are
// dropped; the last progress that arrives, 9000 ms of 245000, sets the transport.
TEST_F(MainWindowTest, OnlyFourOfFiveProgressAndFiveOfSixLevelNoticesArrive) {
    ClumoAssistantDlg window(bridge_, settings_);
    bridge_.set_music_playing(true);
    std::vector<int> positions;
    int levels = 0;
    QObject::connect(&window, &ClumoAssistantDlg::music_step,
                     [&](int, int position) { positions.push_back(position); });
    QObject::connect(&window, &ClumoAssistantDlg::tone_level, [&] { ++levels; });
    for (int i = 1; i <= 10; ++i) {
        // The payload is two words: song length first, then position, matching the second argument
        // of music_step.
        const int32_t step[2] = {245000, i * 1000};
        raise_notice(bridge_, LUMO_UI_MUSIC_STEP, step, sizeof step);
    }
    for (int i = 1; i <= 12; ++i) {
        const int32_t level = i * 100;
        raise_notice(bridge_, LUMO_UI_TONE_VAL, &level, 4);
    }
    // Waiting for exactly 8 positions and 10 levels fails if more notices than expected get
    // through.
    ASSERT_TRUE(process_until([&] { return positions.size() == 8 && levels == 10; }));
    EXPECT_EQ((std::vector<int>{1000, 2000, 3000, 4000, 6000, 7000, 8000, 9000}), positions);
    EXPECT_EQ(QString("00:09/04:05"), window.transport().time_text());
    // 9000*500/245000 is 18 after integer division.
    EXPECT_EQ(9000 * 500 / 245000, window.transport().position());
}

// Music plays, one progress notice comes and then none: the song counts as ended.
TEST_F(MainWindowTest, MusicWithoutProgressForASecondEndsTheSong) {
    // One progress notice arms the watchdog; with no further notice it fires, emits music_over and
    // a stop request once each, disarms and resets the transport text.
    ClumoAssistantDlg window(bridge_, settings_);
    int over = 0, stops = 0;
    QObject::connect(&window, &ClumoAssistantDlg::music_over, [&] { ++over; });
    QObject::connect(&window, &ClumoAssistantDlg::music_stop_requested, [&] { ++stops; });
    bridge_.set_music_playing(true);
    const int32_t step[2] = {245000, 5000};
    raise_notice(bridge_, LUMO_UI_MUSIC_STEP, step, sizeof step);
    ASSERT_TRUE(process_until([&] { return window.music_watchdog().armed(); }));
    ASSERT_TRUE(process_until([&] { return over == 1; }));
    EXPECT_EQ(1, stops);
    EXPECT_FALSE(window.music_watchdog().armed());
    EXPECT_EQ(QString("00:00/00:00"), window.transport().time_text());

    // Without music an end notice only logs.
    bridge_.set_music_playing(false);
    int levels = 0;
    QObject::connect(&window, &ClumoAssistantDlg::tone_level, [&] { ++levels; });
    raise_notice(bridge_, LUMO_UI_MUSIC_OVER);
    // Notices are handled in order, so once this level notice has been seen, the end notice before
    // it has also been handled; over staying 1 proves it only logged.
    raise_notice(bridge_, LUMO_UI_TONE_VAL, step, 4);  // handled after the end notice
    ASSERT_TRUE(process_until([&] { return levels == 1; }));
    EXPECT_EQ(1, over);
}

// A microphone that cannot open takes the camera down again: no camera without voice.
TEST_F(MainWindowTest, MicrophoneThatCannotOpenClosesTheCameraAgain) {
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    // With audio_input set to 99 the microphone cannot open here, which the single expected box
    // confirms.
    settings_.set(CIniKey::audio_input, 99);
    lumo_test::SentMessages sent(bridge_);
    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    EXPECT_FALSE(window.camera().is_open());
    EXPECT_FALSE(window.camera_button().check());
    EXPECT_FALSE(window.options().picture().camera_box().isChecked());
    EXPECT_FALSE(window.preview().playing());
    EXPECT_FALSE(window.tray().camera_open());
    EXPECT_EQ(QStringList{"麦克风打开失败"}, boxes_.texts());
    const auto ids = sent.ids();
    // The last message the window sends is the camera close, taking the camera down after the
    // microphone failed.
    EXPECT_EQ(LUMO_UI_CAMERA_CLOSE, ids.back());
    bridge_.stop();
}

TEST_F(MainWindowTest, CameraOnSendsTheSequenceAndEverySwitchFollows) {
    ASSERT_EQ(1, bridge_.create());
    // Flip and music volume are stored before the window is built, so the open sequence sends the
    // stored values.
    settings_.set(CIniKey::flip, 0);
    settings_.set(CIniKey::music_volume, 150);
    ClumoAssistantDlg window(bridge_, settings_);
    lumo_test::SentMessages sent(bridge_);
    // Opening through the options page's camera box has the same effect as the main camera button,
    // which must follow it.
    window.options().picture().camera_box().click();
    ASSERT_TRUE(window.camera().is_open()) << boxes_.texts().join("|").toStdString();
    EXPECT_TRUE(window.camera_button().check());
    EXPECT_TRUE(window.options().picture().camera_box().isChecked());
    const std::vector<uint32_t> expected = {
        LUMO_UI_CAMERA_OPEN,     LUMO_UI_RESERVED_102,      LUMO_UI_KTV_MODE,
        LUMO_UI_VOICE,           LUMO_UI_MUSIC_VOLUME,      LUMO_UI_MIC_VOLUME,
        LUMO_UI_NOISE_REDUCTION, LUMO_UI_MIRROR_TURN_ROUND, LUMO_UI_SET_WHITE};
    // The nine ids must come in exactly this order; any added, removed or reordered message fails
    // the test.
    EXPECT_EQ(expected, sent.ids());
    EXPECT_EQ(75, sent.of(LUMO_UI_MUSIC_VOLUME)[0].word(0));  // 150 is sent as 75
    EXPECT_EQ(1, sent.of(LUMO_UI_SET_WHITE)[0].word(0));      // beauty off
    for (const auto& m : sent.all) {
        // 102 and the KTV mode come before the microphone opens; the controller keeps the mode
        // for it and answers -1.
        if (m.id != LUMO_UI_RESERVED_102 && m.id != LUMO_UI_KTV_MODE) {
            EXPECT_GE(m.result, 0) << m.id;
        }
    }

    // Only messages sent by the close are recorded: subtitle off, microphone closed, then camera
    // close.
    sent.clear();
    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    EXPECT_FALSE(window.camera().is_open());
    EXPECT_FALSE(window.options().picture().camera_box().isChecked());
    EXPECT_EQ((std::vector<uint32_t>{LUMO_UI_OSD, LUMO_UI_VOICE, LUMO_UI_CAMERA_CLOSE}),
              sent.ids());
    EXPECT_EQ(1, sent.of(LUMO_UI_OSD)[0].word(0));    // subtitle off
    EXPECT_EQ(1, sent.of(LUMO_UI_VOICE)[0].word(0));  // microphone closed
    bridge_.stop();
}

// Pop-up volumes are always stored, but a message goes out only while the camera is open.
TEST_F(MainWindowTest, VolumePopUpsStoreAlwaysAndSendWhileTheCameraIsOpen) {
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    lumo_test::SentMessages sent(bridge_);
    window.music_volume_popup().move_to(40);
    EXPECT_EQ(40, settings_.get(CIniKey::music_volume));
    // With the camera closed, moving the music volume stores 40 and sends nothing.
    EXPECT_TRUE(sent.all.empty());
    ASSERT_TRUE(window.camera().open());
    // The camera's own open sequence is cleared, so only the pop-up's message is left to check.
    sent.clear();
    window.mic_volume_popup().move_to(30);
    EXPECT_EQ(30, settings_.get(CIniKey::mic_volume));
    ASSERT_EQ(1u, sent.all.size());
    EXPECT_EQ(LUMO_UI_MIC_VOLUME, sent.all[0].id);
    // The microphone value goes out as 30, unchanged, unlike the music volume that is halved in
    // the open sequence.
    EXPECT_EQ(30, sent.all[0].word(0));
    ASSERT_TRUE(window.camera().close());
    bridge_.stop();
}

// Opening the settings window reopens the microphone for the level meter; the presenter's
// studio mode stays through opening and closing, and OK with KTV marked switches to KTV.
TEST_F(MainWindowTest, KtvOrStudioSurvivesTheSettingsWindow) {
    ASSERT_EQ(1, bridge_.create());
    settings_.set(CIniKey::ktv_mode, ClumoAssistantDlg::kStudioMode);
    ClumoAssistantDlg window(bridge_, settings_);
    lumo_test::SentMessages sent(bridge_);
    EXPECT_FALSE(window.ktv_button().check());
    // The same round is run with cancel and then with OK; each round must leave studio mode stored
    // and the KTV button unchecked.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        sent.clear();
        window.open_settings(false);
        EXPECT_TRUE(window.settings_window().isVisible());
        ASSERT_FALSE(sent.of(LUMO_UI_VOICE).empty());
        EXPECT_EQ(0, sent.of(LUMO_UI_VOICE)[0].word(0));  // opened for the meter
        // Picks OK or cancel for this round.
        ok ? window.settings_window().ok() : window.settings_window().cancel();
        EXPECT_FALSE(window.settings_window().isVisible());
        EXPECT_EQ(1, sent.of(LUMO_UI_VOICE).back().word(0));  // closed again: no camera
        EXPECT_EQ(ClumoAssistantDlg::kStudioMode, settings_.get(CIniKey::ktv_mode));
        EXPECT_FALSE(window.ktv_button().check());
        const auto modes = sent.of(LUMO_UI_KTV_MODE);
        // At least two mode messages are needed: KTV while the meter runs, and studio after
        // closing.
        ASSERT_GE(modes.size(), 2u);
        EXPECT_EQ(0, modes.front().word(0));  // KTV while the meter measures
        EXPECT_EQ(1, modes.back().word(0));   // studio again once the window is closed
    }
    sent.clear();
    window.open_settings(false);
    // On the KTV page the KTV choice is marked, and OK then stores KTV, checks the main KTV button
    // and sends word 0.
    window.settings_window().select(CSettingWnd::Page::ktv);
    window.settings_window().ktv_page().ktv_button().click();
    window.settings_window().ok();
    EXPECT_EQ(ClumoAssistantDlg::kKtvMode, settings_.get(CIniKey::ktv_mode));
    EXPECT_TRUE(window.ktv_button().check());
    EXPECT_EQ(0, sent.of(LUMO_UI_KTV_MODE).back().word(0));
    bridge_.stop();
}

// A 16-bit square wave of this amplitude: its mean absolute value is the amplitude.
std::vector<int16_t> square_wave(size_t count, int16_t amplitude) {
    // Samples alternate in runs of 50: indices 0 to 49 hold -amplitude, 50 to 99 hold +amplitude,
    // and so on, so every sample has the given absolute value.
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = (i / 50) % 2 ? amplitude : static_cast<int16_t>(-amplitude);
    return samples;
}

// The volume page's meter shows the WAV microphone's level in studio mode too: the presenter
// opened camera and microphone in studio mode (no playback of the voice, so no levels), then
// opens the settings window.
TEST_F(MainWindowTest, LevelMeterShowsTheMicrophoneWhileTheSettingsWindowIsOpen) {
    const std::string wav = dir_.file("voice.wav");
    // 44100 samples of amplitude 8000 are written as a WAV file that the WAV microphone reads.
    lumo_test::write_file(wav, lumo_test::make_wav(square_wave(44100, 8000)));
    setenv("LUMO_MIC_FILE", wav.c_str(), 1);
    // The stored microphone is the one of the WAV-file kind, so the voice comes from the file
    // written above.
    settings_.set(CIniKey::audio_input, lumo_test::microphone_of_kind(lumo_capture_kind::wav_file));
    settings_.set(CIniKey::ktv_mode, ClumoAssistantDlg::kStudioMode);
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    // Camera and microphone are opened before the settings window, so the microphone is already
    // open when the meter starts.
    ASSERT_TRUE(window.camera().open()) << boxes_.texts().join("|").toStdString();
    // The meter is looked up before the window opens; the reference stays valid for the wait
    // below.
    const QProgressBar& meter = window.settings_window().volume_page().meter();
    window.open_settings(true);
    ASSERT_TRUE(window.settings_window().isVisible());
    // The level is the mean absolute sample value after the voice chain (volume, noise
    // suppression): far above the silence of a closed or muted microphone.
    EXPECT_TRUE(process_until([&] { return meter.value() > 1000; })) << meter.value();
    // Recording starts after the meter check, so only the messages sent by cancel are seen.
    lumo_test::SentMessages sent(bridge_);
    window.settings_window().cancel();
    EXPECT_EQ(ClumoAssistantDlg::kStudioMode, settings_.get(CIniKey::ktv_mode));
    EXPECT_FALSE(window.ktv_button().check());
    ASSERT_FALSE(sent.of(LUMO_UI_KTV_MODE).empty());
    EXPECT_EQ(1, sent.of(LUMO_UI_KTV_MODE).back().word(0));  // studio again
    EXPECT_TRUE(sent.of(LUMO_UI_VOICE).empty());  // the camera is open: the microphone stays
    window.camera().close();
    bridge_.stop();
    // Removed only after the service stops, so the microphone still finds its file until then.
    unsetenv("LUMO_MIC_FILE");
}

TEST_F(MainWindowTest, KtvButtonStoresTheModeAndSendsItOutsideAShow) {
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    lumo_test::SentMessages sent(bridge_);
    QTest::mouseClick(&window.ktv_button(), Qt::LeftButton);
    // The stored mode is 2 when the button ends checked and 1 otherwise, and the settings window's
    // KTV page shows the same mode.
    EXPECT_EQ(window.ktv_button().check() ? 2 : 1, settings_.get(CIniKey::ktv_mode));
    EXPECT_EQ(window.settings_window().ktv_page().marked_mode(), settings_.get(CIniKey::ktv_mode));
    ASSERT_EQ(1u, sent.of(LUMO_UI_KTV_MODE).size());
    // Stored 1 is sent as word 1 and stored 2 as word 0.
    EXPECT_EQ(settings_.get(CIniKey::ktv_mode) == 1 ? 1 : 0, sent.of(LUMO_UI_KTV_MODE)[0].word(0));
    // With live state 1 the click still toggles the button, but no new mode message is sent: the
    // count stays 1.
    bridge_.set_live_state(1);  // during a show of role 1 the mode is not sent
    QTest::mouseClick(&window.ktv_button(), Qt::LeftButton);
    EXPECT_EQ(1u, sent.of(LUMO_UI_KTV_MODE).size());
    bridge_.stop();
}
