#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/z_button_ex.h"
#include "lumoVideo.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/render_wnd.h"
#include "ui/system_icon.h"

namespace {

using lumo_test::process_until;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumo_test::use_test_service(dir_);
        settings_.load(dir_.file("Config.ini"));
    }

    lumo_test::TempDir dir_;
    lumo_test::AnsweringNotifier boxes_;
    CIniConfig settings_{dir_.path().string()};
    CServiceBridge bridge_;
};

}  // namespace

TEST_F(MainWindowTest, CameraButtonShowsTheTestPatternInThePreviewAndClosesIt) {
    ClumoAssistantDlg window(bridge_, settings_);
    ASSERT_EQ(1, bridge_.create());
    window.show();
    EXPECT_FALSE(window.preview().playing());
    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    ASSERT_TRUE(window.camera().is_open()) << boxes_.texts().join("|").toStdString();
    EXPECT_TRUE(window.camera_button().check());
    EXPECT_TRUE(window.tray().camera_open());
    ASSERT_TRUE(process_until([&] { return window.preview().pictures_shown() >= 3; }));
    // The test pattern is a moving picture, not a blank one.
    const QImage frame = window.preview().frame();
    EXPECT_NE(frame.pixel(10, 10), frame.pixel(240, 180));

    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    EXPECT_FALSE(window.camera().is_open());
    EXPECT_FALSE(window.camera_button().check());
    EXPECT_FALSE(window.preview().playing());
    EXPECT_FALSE(window.tray().camera_open());
    EXPECT_FALSE(bridge_.preview_playing());
    bridge_.stop();
}

TEST_F(MainWindowTest, TrayExitAsksFirstAndEndsOnlyOnOk) {
    ClumoAssistantDlg window(bridge_, settings_);
    int ended = 0;
    QObject::connect(&window, &ClumoAssistantDlg::ended, [&] { ++ended; });
    EXPECT_EQ(QString("Lumo助手 happy everyday"), window.tray().tip());
    EXPECT_TRUE(window.tray().is_added());
    const QStringList items = {window.tray().open_action()->text(),
                               window.tray().version_action()->text(),
                               window.tray().exit_action()->text()};
    EXPECT_EQ((QStringList{"打开窗口", "版本:1.0.108", "退出"}), items);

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
    EXPECT_FALSE(window.isVisible());
    window.tray().open_action()->trigger();
    EXPECT_TRUE(window.isVisible());
}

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
    for (const auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        QTest::keyClick(&window, key);
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(MainWindowTest, CameraThatCannotOpenShowsItsBoxAndThePreviewStaysOff) {
    ASSERT_EQ(1, bridge_.create());
    ClumoAssistantDlg window(bridge_, settings_);
    // The file camera without a file cannot open.
    setenv("LUMO_CAMERA_FILE", dir_.file("missing.mp4").c_str(), 1);
    lumo_camera_info cameras[16];
    const int count = std::min(lumo_camera_list(cameras, 16), 16);
    int file_camera = -1;
    for (int i = 0; i < count; ++i) {
        if (cameras[i].kind == LUMO_CAMERA_FILE)
            file_camera = cameras[i].device_id;
    }
    ASSERT_GE(file_camera, 0);
    settings_.set(CIniKey::camera, file_camera);
    EXPECT_FALSE(window.camera().open());
    unsetenv("LUMO_CAMERA_FILE");
    EXPECT_FALSE(window.camera().is_open());
    EXPECT_FALSE(window.preview().playing());
    EXPECT_FALSE(bridge_.preview_playing());
    EXPECT_EQ(QStringList{"摄像头打开失败"}, boxes_.texts());
    bridge_.stop();
}

TEST(CameraSwitch, StoredCameraThatIsGoneGivesTheFirst) {
    const int count = lumo_camera_list(nullptr, 0);
    ASSERT_GE(count, 1);  // the test-pattern camera is always there
    EXPECT_EQ(count - 1, CCameraSwitch::camera_index(count - 1));
    EXPECT_EQ(0, CCameraSwitch::camera_index(count));
    EXPECT_EQ(0, CCameraSwitch::camera_index(-1));
}
