// The settings window's publish page: targets kept in a private file with their keys masked on
// screen, and a show published from the desktop program to nginx with the RTMP module, its
// status shown on the page.
#include "panels/setting_publish.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/z_button_ex.h"
#include "lumo_publish_servers.h"
#include "lumo_publish_targets.h"
#include "panels/setting_wnd.h"
#include "sent_messages.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"

namespace {

using lumo_test::process_until;

// The key is searched for in the recording's file name and in the program log, so it has to be a
// string that cannot turn up there by chance.
constexpr const char* kKey = "s3cr3t-desk-key";

// Collects each row's display text in list order, so that a whole list, with its masked suffixes
// and status text, can be checked with one comparison.
QStringList rows(QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// Clears both fields first so that text typed by an earlier call cannot run into this one. It then
// types as a user would and clicks add, so the page's own checks decide whether the target is kept
// or refused.
void enter_target(CSettingPublish& page, const QString& address, const QString& key) {
    page.address().clear();
    page.key().clear();
    QTest::keyClicks(&page.address(), address);
    QTest::keyClicks(&page.key(), key);
    QTest::mouseClick(&page.add_button(), Qt::LeftButton);
}

// Each test gets its own temporary folder, settings file and service bridge. boxes_ collects
// message boxes so that tests can count them instead of blocking on a dialog.
class PublishPageTest : public ::testing::Test {
protected:
    // Points the settings at the test show in dir_ before any page or window is built from
    // settings_.
    void SetUp() override { lumo_test::use_test_show(dir_, settings_); }

    // The targets file lives in the test's own folder, so each test starts without one and the
    // existence checks mean something.
    std::string targets_file() const { return dir_.file(LUMO_PUBLISH_TARGETS_FILE); }

    lumo_test::TempDir dir_;
    lumo_test::AnsweringNotifier boxes_;
    // Built from dir_.path(), which works only because dir_ is declared, and therefore
    // constructed, before settings_.
    CIniConfig settings_{dir_.path().string()};
    CServiceBridge bridge_;
};

}  // namespace

TEST_F(PublishPageTest, TargetsAreKeptOnlyReadableByTheUserAndShownWithTheKeyMasked) {
    CSettingPublish page(bridge_, targets_file());
    // The key field echoes as a password, so the key is not readable while it is typed.
    EXPECT_EQ(QLineEdit::Password, page.key().echoMode());

    // Not a publish target: a message, nothing kept.
    const char* refused[] = {"http://127.0.0.1/live", "rtmp:///live", "file:///etc/passwd"};
    // Each address has the wrong scheme, no host, or points at a local file. The file's existence
    // is checked after each one, so a refusal that still wrote the file is caught.
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        enter_target(page, QString::fromLatin1(address), QStringLiteral("k"));
        EXPECT_EQ(0, page.targets().count());
        EXPECT_FALSE(std::filesystem::exists(targets_file()));
    }
    // One box for each refused address, three in all, so a silent refusal or a doubled box both
    // fail.
    EXPECT_EQ(3, boxes_.texts().size());

    enter_target(page, QStringLiteral("rtmp://127.0.0.1:1935/live"), QString::fromLatin1(kKey));
    enter_target(page, QStringLiteral("srt://127.0.0.1:9000"), QStringLiteral("other-key"));
    // The key is shown as four asterisks: appended as a path part for RTMP, and as the streamid
    // query for SRT.
    EXPECT_EQ(
        (QStringList{"rtmp://127.0.0.1:1935/live/****", "srt://127.0.0.1:9000?streamid=****"}),
        rows(page.targets()));
    // A successful add empties both fields for the next entry.
    EXPECT_TRUE(page.address().text().isEmpty());
    EXPECT_TRUE(page.key().text().isEmpty());

    struct stat info {};
    ASSERT_EQ(0, stat(targets_file().c_str(), &info));
    // Masking with 0777 drops the file-type bits, so this checks that only the owner may read and
    // write the file.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    std::vector<lumo_publish_target> saved;
    ASSERT_TRUE(lumo_load_publish_targets(targets_file(), saved));
    ASSERT_EQ(2u, saved.size());
    // The file keeps the real key, not the masked one, and keeps the targets in the order they
    // were added.
    EXPECT_EQ("rtmp://127.0.0.1:1935/live", saved[0].url);
    EXPECT_EQ(kKey, saved[0].key);
    EXPECT_EQ("other-key", saved[1].key);

    // A page made later reads them; removing one rewrites the file.
    CSettingPublish later(bridge_, targets_file());
    // A second page on the same file rebuilds the same rows.
    EXPECT_EQ(rows(page.targets()), rows(later.targets()));
    later.targets().setCurrentRow(0);
    // remove_selected acts on the current row, so the row is chosen first. The file is then
    // rewritten with only the SRT target.
    later.remove_selected();
    ASSERT_TRUE(lumo_load_publish_targets(targets_file(), saved));
    ASSERT_EQ(1u, saved.size());
    EXPECT_EQ("other-key", saved[0].key);
    EXPECT_EQ((QStringList{"srt://127.0.0.1:9000?streamid=****"}), rows(later.targets()));
}

// The presenter adds a target in the settings window, opens the camera and starts publishing:
// nginx gets the show, the page shows the target live, then stopped.
TEST_F(PublishPageTest, StartPublishesTheShowToTheServerAndTheRowShowsItsState) {
    // The server stores what it receives in this folder, so the folder must exist before the
    // server starts.
    std::filesystem::create_directories(dir_.path() / "rtmp");
    lumo_test::RtmpServer server(dir_.path() / "rtmp");
    ASSERT_TRUE(server.start()) << server.log();
    lumo_test::SentMessages sent(bridge_);
    ClumoAssistantDlg window(bridge_, settings_);
    ASSERT_EQ(1, bridge_.create());
    window.show();
    CSettingWnd& settings_window = window.settings_window();
    // The publish page belongs to the settings window. Selecting it makes it visible inside that
    // window.
    settings_window.select(CSettingWnd::Page::publish);
    CSettingPublish& page = settings_window.publish_page();
    EXPECT_TRUE(page.isVisibleTo(&settings_window));
    // The server's port is only known at run time, so both the address and the expected masked row
    // are built from server.port().
    enter_target(page, QStringLiteral("rtmp://127.0.0.1:%1/live").arg(server.port()),
                 QString::fromLatin1(kKey));
    const QString masked = QStringLiteral("rtmp://127.0.0.1:%1/live/****").arg(server.port());
    // The collected box texts are printed on failure, so a refused target explains itself.
    ASSERT_EQ(QStringList{masked}, rows(page.targets())) << boxes_.texts().join("|").toStdString();

    // The camera is opened and checked before publishing starts.
    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    ASSERT_TRUE(window.camera().is_open()) << boxes_.texts().join("|").toStdString();
    QTest::mouseClick(&page.start_button(), Qt::LeftButton);
    // The start click sends exactly one LUMO_UI_PUBLISH message, and the service answers it with
    // 0.
    const auto starts = sent.of(LUMO_UI_PUBLISH);
    ASSERT_EQ(1u, starts.size());
    EXPECT_EQ(0, starts[0].result);
    // The status follows the masked row after two spaces. process_until keeps running the event
    // loop until the live text appears.
    EXPECT_TRUE(process_until([&] {
        return page.targets().item(0)->text().startsWith(masked + QStringLiteral("  推流中"));
    })) << page.targets().item(0)->text().toStdString();
    // Publishing is judged by what the server stored: a recording of more than 100 KiB within 60
    // seconds. Events are processed inside the wait so that the page keeps updating meanwhile.
    ASSERT_TRUE(lumo_test::wait_until(
        [&] {
            QCoreApplication::processEvents();
            const auto files = server.recordings();
            return !files.empty() && std::filesystem::file_size(files[0]) > 100 * 1024;
        },
        std::chrono::seconds(60)))
        << server.log();

    // Stop should change the same row to its stopped text.
    QTest::mouseClick(&page.stop_button(), Qt::LeftButton);
    EXPECT_TRUE(process_until([&] {
        return page.targets().item(0)->text().startsWith(masked + QStringLiteral("  已停止"));
    })) << page.targets().item(0)->text().toStdString();
    // The camera, the service and the server are all stopped before the recording is checked, so
    // the file is complete.
    QTest::mouseClick(&window.camera_button(), Qt::LeftButton);
    bridge_.stop();
    server.stop();

    const auto received = server.recordings();
    ASSERT_EQ(1u, received.size()) << server.log();
    // received_show_faults gives an empty string when the recording shows no faults.
    EXPECT_EQ("", lumo_test::received_show_faults(received[0]));
    // The key reached the server (its recording is named after the stream) but no log.
    EXPECT_NE(std::string::npos, received[0].filename().string().find(kKey));
    // The program log must name the target by its masked address and must never contain the key.
    const std::string log = lumo_test::read_file(dir_.file("halvorn.log"));
    EXPECT_NE(std::string::npos, log.find(masked.toStdString()));
    EXPECT_EQ(std::string::npos, log.find(kKey));
    // No message box was raised during the whole run.
    EXPECT_TRUE(boxes_.texts().isEmpty()) << boxes_.texts().join("|").toStdString();
}
