// The recordings panel with the real service, the test-pattern camera and real files:
// recording and filing, renaming, deleting, the limits (the size limit with the file the
// recorder grows), previews one after the other with pause, seek and snapshot, and the upload
// hand-off to a stand-in upload program.
#include "panels/vid_wnd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/bitmap_slider.h"
#include "controls/gui_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "lumo_md5.h"
#include "lumo_recorded_show.h"
#include "panels/file_preview.h"
#include "panels/pic_save_as.h"
#include "panels/rec_files.h"
#include "panels/res_sqlite.h"
#include "panels/vid_dialogs.h"
#include "sent_messages.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/render_wnd.h"
#include "ui/transport_bar.h"

namespace fs = std::filesystem;
using lumo_test::process_until;

namespace {

// A show of two seconds recorded once by lumo_show, copied wherever a test needs a recording.
class RecordingsTest : public ::testing::Test {
public:
    // Recording takes real time, so it is done once for the suite, and each test copies show_.
    // recorded_ is checked in SetUp, so every test fails early if recording failed.
    static void SetUpTestSuite() {
        show_dir_ = std::make_unique<lumo_test::TempDir>();
        show_ = show_dir_->file("show.flv");
        recorded_ = lumo_test::record_show(show_dir_->path().string(), show_, 2);
    }
    // Removes the shared folder, and the recorded show with it, after the last test of the suite.
    static void TearDownTestSuite() { show_dir_.reset(); }

protected:
    // Gives each test its own video and picture folders, set in the settings, and a store loaded
    // from dir_. Panels built later read both folders from settings_.
    void SetUp() override {
        ASSERT_TRUE(recorded_);
        lumo_test::use_test_show(dir_, settings_);
        fs::create_directories(videos());
        fs::create_directories(pictures());
        settings_.set_text(CIniText::video_path, videos());
        settings_.set_text(CIniText::picture_path, pictures());
        ASSERT_TRUE(store_.load(dir_.path().string() + "/"));
    }

    // Kept with a trailing slash, so paths can be built by appending a name and checked by prefix.
    std::string videos() const { return dir_.file("videos") + "/"; }
    std::string pictures() const { return dir_.file("pictures") + "/"; }
    // A copy of the recorded show in the video folder, filed in the store.
    CRecordRow file_show(const std::string& name) {
        // overwrite_existing lets the same name be filed twice.
        const std::string path = videos() + name + ".flv";
        fs::copy_file(show_, path, fs::copy_options::overwrite_existing);
        // Id 0, the first category, the size in whole KiB (rounded down), a length of 2 seconds to
        // match the recorded show, and the copy's md5.
        CRecordRow row{0,
                       name,
                       path,
                       CResSqlite::category(0),
                       static_cast<int64_t>(fs::file_size(path) / 1024),
                       2,
                       lumo_md5_of_file(path)};
        store_.add(row);
        return row;
    }
    void select(CVidWnd& panel, int index) {
        // The panel's actions work on the list's current item, so selecting means making that item
        // current.
        panel.list().setCurrentItem(panel.list().topLevelItem(index));
    }

    // static inline so that one recording is shared by every test in the suite.
    static inline std::unique_ptr<lumo_test::TempDir> show_dir_;
    static inline std::string show_;
    static inline bool recorded_ = false;

    lumo_test::TempDir dir_;
    lumo_test::AnsweringNotifier boxes_;
    // Built from dir_.path(), so it must stay declared after dir_.
    CIniConfig settings_{dir_.path().string()};
    CServiceBridge bridge_;
    CResSqlite store_;
};

}  // namespace

TEST_F(RecordingsTest, RecordsFiveSecondsAndFilesTheRecordingUnderItsNewName) {
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    ASSERT_EQ(1, bridge_.create());
    lumo_test::SentMessages sent(bridge_);
    // The panel's record button opens the camera by itself and starts recording. The main window's
    // record button is checked to mirror it.
    QTest::mouseClick(&panel.record_button(), Qt::LeftButton);
    ASSERT_TRUE(panel.recording()) << boxes_.texts().join("|").toStdString();
    EXPECT_TRUE(window.camera().is_open());
    EXPECT_TRUE(window.record_button().check());
    EXPECT_EQ(QStringLiteral("正在录制..."), panel.list().item_text(0, 1));
    const std::string path = panel.last_path();
    EXPECT_EQ(videos(), path.substr(0, videos().size()));
    EXPECT_EQ(17u + 4, fs::path(path).filename().string().size());  // YYYYMMDDhhmmssmmm.flv
    // While recording, the path and the elapsed seconds are kept in settings. Both are cleared
    // once recording stops, as checked below.
    EXPECT_EQ(path, settings_.text(CIniText::recording_path));
    // Events are processed inside the wait so that the panel's timer keeps counting seconds.
    ASSERT_TRUE(lumo_test::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return panel.recorded_seconds() >= 5;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(5, settings_.get(CIniKey::recording_time));
    QTest::mouseClick(&window.record_button(), Qt::LeftButton);  // the mirrored button stops it
    EXPECT_FALSE(panel.recording());
    // The naming dialog opens through the event loop after stopping, so the test waits for it
    // rather than checking at once.
    ASSERT_TRUE(process_until([&] { return panel.save_dialog().isVisible(); }));
    EXPECT_EQ("", settings_.text(CIniText::recording_path));
    EXPECT_EQ(0, settings_.get(CIniKey::recording_time));

    // The row matches the file.
    ASSERT_EQ(1u, store_.records().size());
    const CRecordRow row = store_.records()[0];
    EXPECT_EQ(path, row.file_path);
    EXPECT_EQ("主播类型", row.file_type);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path) / 1024), row.file_size);
    EXPECT_EQ(5, row.file_time);
    EXPECT_EQ(lumo_md5_of_file(path), row.md5);
    EXPECT_EQ(32u, row.md5.size());
    EXPECT_EQ(lumo_record_size_text("主播类型", row.file_size), panel.list().item_text(0, 1));
    // Two LUMO_UI_RECORD messages: record_stop 0 starts the recording and 1 stops it.
    const auto records = sent.of(LUMO_UI_RECORD);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(0, records[0].record<tLUMO_UI_RECORD>().record_stop);
    EXPECT_EQ(1, records[1].record<tLUMO_UI_RECORD>().record_stop);

    // "保存" with a new name and the second category moves the file and changes the row.
    panel.save_dialog().name_field().setText(QStringLiteral("第一场"));
    panel.save_dialog().category_box().setCurrentIndex(1);
    QTest::mouseClick(&panel.save_dialog().save_button(), Qt::LeftButton);
    const std::string named = videos() + "第一场.flv";
    EXPECT_TRUE(fs::exists(named));
    EXPECT_FALSE(fs::exists(path));
    const auto changed = store_.query(row.id);
    ASSERT_TRUE(changed);
    EXPECT_EQ("第一场", changed->file_name);
    EXPECT_EQ(named, changed->file_path);
    EXPECT_EQ("音乐娱乐", changed->file_type);
    EXPECT_EQ(row.md5, changed->md5);
    EXPECT_EQ(QString::fromStdString(named), panel.list().item_data(0));
    EXPECT_EQ(lumo_record_length_text("第一场", 5), panel.list().item_text(0, 2));

    // The recording plays.
    window.camera().close();
    select(panel, 0);
    panel.preview_selected();
    ASSERT_TRUE(panel.preview().active());
    EXPECT_TRUE(process_until([&] { return window.preview().pictures_shown() >= 10; }));
}

TEST_F(RecordingsTest, RenameToAnExistingNameIsRefusedAndTheUnchangedNameOnlyRefiles) {
    const CRecordRow a = file_show("a");
    const CRecordRow b = file_show("b");
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    ASSERT_EQ(2, panel.list().count());
    // b was filed after a, so it is listed first, and index 1 is a.
    EXPECT_EQ(b.id, panel.item_id(0));  // newest first
    select(panel, 1);
    panel.edit_selected();
    ASSERT_TRUE(panel.rename_dialog().isVisible());
    EXPECT_EQ(QStringLiteral("a"), panel.rename_dialog().name());
    // Renaming a to b would clash with b's file, so it is refused with a box and a keeps its file
    // and name.
    panel.rename_dialog().name_field().setText(QStringLiteral("b"));
    QTest::mouseClick(&panel.rename_dialog().ok_button(), Qt::LeftButton);
    EXPECT_EQ(QStringList{QStringLiteral("亲，已经有一个同名文件存在\n请选择另一个文件名试试")},
              boxes_.texts());
    EXPECT_TRUE(fs::exists(a.file_path));
    EXPECT_EQ("a", store_.query(a.id)->file_name);

    // Empty names and names with "/" are refused.
    for (const QString& bad : {QString(), QStringLiteral("x/y")}) {
        // Boxes are cleared each time, so each bad name must raise exactly one box. The empty name
        // and "x/y" get the same text.
        boxes_.boxes.clear();
        panel.edit_selected();
        panel.rename_dialog().name_field().setText(bad);
        QTest::mouseClick(&panel.rename_dialog().ok_button(), Qt::LeftButton);
        EXPECT_EQ(QStringList{QStringLiteral("文件名不能为空")}, boxes_.texts());
        EXPECT_TRUE(fs::exists(a.file_path));
    }
    // The same name with another category keeps the file where it is.
    boxes_.boxes.clear();
    panel.edit_selected();
    // Only the category changes here: no box, the file stays where it is, and the store records
    // the new category.
    panel.rename_dialog().category_box().setCurrentIndex(2);
    QTest::mouseClick(&panel.rename_dialog().ok_button(), Qt::LeftButton);
    EXPECT_TRUE(boxes_.texts().isEmpty());
    EXPECT_TRUE(fs::exists(a.file_path));
    EXPECT_EQ("大杂烩", store_.category_of(a.id));
    // A new name moves the file.
    panel.edit_selected();
    // The dialog opens on the row's current category, index 2, as saved by the previous step.
    EXPECT_EQ(2, panel.rename_dialog().category());
    panel.rename_dialog().name_field().setText(QStringLiteral("c"));
    QTest::mouseClick(&panel.rename_dialog().ok_button(), Qt::LeftButton);
    EXPECT_TRUE(fs::exists(videos() + "c.flv"));
    EXPECT_FALSE(fs::exists(a.file_path));
    EXPECT_EQ(videos() + "c.flv", store_.query(a.id)->file_path);
}

TEST_F(RecordingsTest, ListDeleteKeepsTheFileAndClearKeepsAllFiles) {
    const CRecordRow a = file_show("a");
    const CRecordRow b = file_show("b");
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    // Row 0 is b, the newest. Deleting it removes it from the list and the store but keeps its
    // file.
    select(panel, 0);
    QTest::mouseClick(&panel.delete_button(), Qt::LeftButton);
    EXPECT_EQ(1, panel.list().count());
    EXPECT_FALSE(store_.query(b.id));
    EXPECT_TRUE(store_.query(a.id));
    EXPECT_TRUE(fs::exists(b.file_path));
    // Clear empties the list and the store while every file stays on disk.
    QTest::mouseClick(&panel.clear_button(), Qt::LeftButton);
    EXPECT_EQ(0, panel.list().count());
    EXPECT_TRUE(store_.records().empty());
    EXPECT_TRUE(fs::exists(a.file_path));
    // A reload finds nothing; a file that vanished is not listed.
    CRecordRow c = file_show("c");
    // c is in the store but its file is gone. A new panel on the same store therefore lists
    // nothing: the cleared rows are gone and c is skipped.
    fs::remove(c.file_path);
    CVidWnd again(window, store_);
    EXPECT_EQ(0, again.list().count());
}

TEST_F(RecordingsTest, TheLimitStopsTheRecordingAndTheNamingDialogDeletesTheFile) {
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    uint64_t now_ms = 1000000;
    // The panel's clock reads now_ms, so the test moves time by hand and tick() checks the limit
    // without waiting.
    panel.set_clock([&now_ms] { return now_ms; });
    ASSERT_EQ(1, bridge_.create());
    panel.start_recording();
    ASSERT_TRUE(panel.recording()) << boxes_.texts().join("|").toStdString();
    // 2999 seconds in, recording goes on. One more second reaches 3000 seconds, and that tick
    // stops it.
    now_ms += 2999 * 1000;
    panel.tick();
    EXPECT_TRUE(panel.recording());
    now_ms += 1000;
    panel.tick();
    EXPECT_FALSE(panel.recording());
    EXPECT_FALSE(panel.record_button().check());
    ASSERT_TRUE(process_until([&] { return panel.save_dialog().isVisible(); }));
    const std::string path = panel.last_path();
    ASSERT_TRUE(fs::exists(path));
    // The row records the full 3000 seconds.
    EXPECT_EQ(3000, store_.records()[0].file_time);
    // Delete in the naming dialog removes both the file and its row, and the list empties.
    QTest::mouseClick(&panel.save_dialog().delete_button(), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(store_.records().empty());
    EXPECT_EQ(0, panel.list().count());
}

// The service's record holds a path of up to 259 bytes: a longer one is refused with a box
// rather than cut to another file; one that fits records.
TEST_F(RecordingsTest, AVideoFolderTooLongForTheRecordIsRefusedWithABox) {
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    ASSERT_EQ(1, bridge_.create());
    lumo_test::SentMessages sent(bridge_);
    // 17 digits plus ".flv" is 21 bytes, the length of every recording's name.
    const std::string name_part = "20261213171015503.flv";  // a recording's name
    // Builds a folder so that the folder plus the name is exactly path_bytes long; the 1 is the
    // folder's trailing slash. For 260 bytes, the x's fill 260 - base - 21 - 1 bytes.
    const auto folder_of = [&](size_t path_bytes) {
        const std::string base = dir_.file("v") + "/";
        return base + std::string(path_bytes - base.size() - name_part.size() - 1, 'x') + "/";
    };
    for (const size_t path_bytes : {size_t{260}, size_t{259}}) {
        SCOPED_TRACE(path_bytes);
        const std::string folder = folder_of(path_bytes);
        fs::create_directories(folder);
        settings_.set_text(CIniText::video_path, folder);
        panel.start_recording();
        // 260 bytes is refused before any LUMO_UI_RECORD is sent. 259 records, and the message's
        // path lies in that folder.
        if (path_bytes == 260) {
            EXPECT_FALSE(panel.recording());
            EXPECT_FALSE(panel.record_button().check());
            EXPECT_TRUE(sent.of(LUMO_UI_RECORD).empty());
            EXPECT_EQ(
                QStringList{QStringLiteral("录制目录的路径太长,请在设置中选择一个较短的目录")},
                boxes_.texts());
        } else {
            ASSERT_TRUE(panel.recording()) << boxes_.texts().join("|").toStdString();
            ASSERT_EQ(1u, sent.of(LUMO_UI_RECORD).size());
            EXPECT_EQ(folder,
                      fs::path(sent.of(LUMO_UI_RECORD)[0].record<tLUMO_UI_RECORD>().record_path)
                              .parent_path()
                              .string() +
                          "/");
            // Stopped so the test does not end with a recording running.
            panel.stop_recording();
        }
    }
}

TEST_F(RecordingsTest, TheFileGrownByTheRecorderStopsTheRecordingAtTheSizeLimit) {
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    // The limit lowered from 190 MB to 64 KiB: the real recording reaches it in seconds.
    constexpr int64_t kLimit = 64 * 1024;
    panel.set_size_limit(kLimit);
    ASSERT_EQ(1, bridge_.create());
    panel.start_recording();
    ASSERT_TRUE(panel.recording()) << boxes_.texts().join("|").toStdString();
    const std::string path = panel.last_path();
    // Up to 90 seconds of real recording. Events are processed so the panel keeps checking the
    // growing file.
    ASSERT_TRUE(lumo_test::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return !panel.recording();
        },
        std::chrono::seconds(90)));
    EXPECT_FALSE(panel.record_button().check());
    EXPECT_FALSE(window.record_button().check());
    // Fewer seconds than kRecordMaxSeconds shows that size, not time, ended the recording.
    EXPECT_LT(panel.recorded_seconds(), kRecordMaxSeconds);
    ASSERT_TRUE(process_until([&] { return panel.save_dialog().isVisible(); }));
    // The file can pass the limit before the check notices, so only "at least kLimit" is required.
    // The row's size in KiB is correspondingly at least 64.
    EXPECT_GE(static_cast<int64_t>(fs::file_size(path)), kLimit);
    ASSERT_EQ(1u, store_.records().size());
    EXPECT_GE(store_.records()[0].file_size, kLimit / 1024);
    EXPECT_EQ(lumo_md5_of_file(path), store_.records()[0].md5);
}

TEST(RecordingLimits, SecondsAndSize) {
    struct Case {
        int seconds;
        int64_t bytes;
        bool over;
    } cases[] = {{2999, 0, false},
                 {3000, 0, true},
                 {10, 190LL * 1048576 - 1, false},
                 {10, 190LL * 1048576, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.over, lumo_recording_over_limits(c.seconds, c.bytes));
    }
}

TEST(RecordingTexts, NameListTextsAndFolders) {
    // Year, month, day, hours, minutes, seconds and milliseconds, zero-padded: 09:05:07.042 gives
    // "20261213090507042".
    EXPECT_EQ("20261213090507042",
              lumo_record_name(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7, 42))));
    // 1536 KiB is shown as 1.50M under the bracketed category.
    EXPECT_EQ(QStringLiteral("[主播视频]\n1.50M"), lumo_record_size_text("主播视频", 1536));
    // 125 seconds shows as 02:05. The 19-character name shows only its first 17 characters.
    EXPECT_EQ(QStringLiteral("   20261213090507042\n               02:05"),
              lumo_record_length_text("2026121309050704299", 125));
    // Only the last 41 characters are compared.
    EXPECT_EQ(QStringLiteral("              20261213090507042\n               00:07").right(41),
              lumo_record_running_text("20261213090507042", 7).right(41));
    EXPECT_EQ("/a/b", lumo_folder_of("/a/b/c.flv"));
    // The title is the file name without folder or extension. A path with no folder gives an empty
    // title.
    EXPECT_EQ("c", lumo_record_title_of("/a/b/c.flv"));
    EXPECT_EQ("", lumo_record_title_of("c.flv"));
}

TEST(RecordingFiles, MoveReplacesTheTargetAndLeavesTheSourceOnFailure) {
    lumo_test::TempDir dir;
    lumo_test::write_file(dir.file("a"), "first");
    lumo_test::write_file(dir.file("b"), "second");
    // Moving onto an existing file replaces its contents. A move into a missing folder fails and
    // leaves the source in place.
    EXPECT_TRUE(lumo_move_file(dir.file("a"), dir.file("b")));
    EXPECT_EQ("first", lumo_test::read_file(dir.file("b")));
    EXPECT_FALSE(fs::exists(dir.file("a")));
    EXPECT_FALSE(lumo_move_file(dir.file("b"), dir.file("missing/b")));
    EXPECT_TRUE(fs::exists(dir.file("b")));
    // Across file systems (the shared memory folder is another one): copy and delete.
    const std::string other = "/dev/shm/lumo-move-test-" + std::to_string(getpid());
    // Runs only where /dev/shm exists; a move there has to copy and then delete.
    if (fs::is_directory("/dev/shm") && fs::status(dir.path()).type() == fs::file_type::directory) {
        ASSERT_TRUE(lumo_move_file(dir.file("b"), other));
        EXPECT_EQ("first", lumo_test::read_file(other));
        EXPECT_FALSE(fs::exists(dir.file("b")));
        fs::remove(other);
    }
}

TEST_F(RecordingsTest, TwoPreviewsWithinTwoSecondsStartOnePlayer) {
    file_show("a");
    file_show("b");
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    ASSERT_EQ(1, bridge_.create());
    lumo_test::SentMessages sent(bridge_);
    select(panel, 0);
    panel.preview_selected();
    ASSERT_TRUE(panel.preview().active());
    select(panel, 1);
    panel.preview_selected();
    // The second preview, started while the first is still active, sends no second
    // LUMO_UI_PRE_DISPLAY. The marker stays on row 0.
    EXPECT_EQ(1u, sent.of(LUMO_UI_PRE_DISPLAY).size());
    EXPECT_TRUE(panel.list().has_marker(0));
    EXPECT_FALSE(panel.list().has_marker(1));
    // Recording while previewing is refused.
    panel.start_recording();
    EXPECT_FALSE(panel.recording());
    EXPECT_EQ(QStringList{QStringLiteral("亲,正在预览,请在预览结束后再进行录制操作")},
              boxes_.texts());
}

TEST_F(RecordingsTest, PreviewPlaysTheListToItsEndWithPauseSeekAndSnapshot) {
    file_show("a");
    file_show("b");
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    ASSERT_EQ(1, bridge_.create());
    window.show();
    lumo_test::SentMessages sent(bridge_);
    select(panel, 0);
    panel.preview_selected();
    ASSERT_TRUE(panel.preview().active());
    EXPECT_TRUE(window.preview().playing());
    EXPECT_TRUE(window.transport().pause_button().isVisible());
    // Pictures must be flowing before the pause, so the pause acts on a running player.
    ASSERT_TRUE(process_until([&] { return window.preview().pictures_shown() >= 5; }));

    // The pause button pauses and shows the play picture; pressed again it resumes and shows
    // the pause picture.
    CZButtonEx& pause = window.transport().pause_button();
    // The button's look is compared by grabbing it. A second press must bring back exactly the
    // first picture.
    const QImage pause_picture = pause.grab().toImage();
    QTest::mouseClick(&pause, Qt::LeftButton);
    EXPECT_TRUE(panel.preview().paused());
    EXPECT_EQ(QStringLiteral("播放"), pause.toolTip());
    const QImage play_picture = pause.grab().toImage();
    EXPECT_NE(pause_picture, play_picture);
    QTest::mouseClick(&pause, Qt::LeftButton);
    EXPECT_FALSE(panel.preview().paused());
    EXPECT_EQ(QStringLiteral("暂停"), pause.toolTip());
    EXPECT_EQ(pause_picture, pause.grab().toImage());

    // Snapshot: a PNG in the picture folder and its dialog; "Save" renames it.
    window.transport().snapshot_clicked();
    // Null would mean the snapshot opened no dialog.
    CPicSaveAs* dialog = panel.preview().snapshot_dialog();
    ASSERT_NE(nullptr, dialog);
    const std::string snapshot = dialog->path();
    EXPECT_EQ(pictures(), snapshot.substr(0, pictures().size()));
    EXPECT_TRUE(fs::exists(snapshot));
    dialog->name_field().setText(QStringLiteral("poster"));
    // Save renames the PNG within the picture folder to the typed name plus ".png", so the first
    // file is gone.
    dialog->save();
    EXPECT_TRUE(fs::exists(pictures() + "poster.png"));
    EXPECT_FALSE(fs::exists(snapshot));

    // The slider asks for a seek only when it is let go; while it is held, progress reports do
    // not move it. Then the first file ends and the second plays, then the preview stops.
    CBitmapSlider& slider = window.transport().slider();
    QSignalSpy seeks(&window.transport(), &CTransportBar::seek);
    // Grips the thumb at its centre and drags to four fifths of the width. held_pos above 300
    // shows the thumb has moved well along.
    const QPoint grip = slider.thumb_rect().center();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, grip);
    const QPoint held(slider.width() * 4 / 5, grip.y());
    QTest::mouseMove(&slider, held);
    const int held_pos = slider.pos();
    EXPECT_GT(held_pos, 300);
    // Five more pictures are shown while the thumb is held, yet the transport position stays at
    // held_pos and no seek is posted.
    const auto shown = window.preview().pictures_shown();
    ASSERT_TRUE(process_until([&] { return window.preview().pictures_shown() >= shown + 5; }));
    EXPECT_EQ(held_pos, window.transport().position());
    EXPECT_TRUE(seeks.isEmpty());
    // The release posts exactly one seek, carrying the held position.
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, held);
    ASSERT_EQ(1, seeks.size());
    EXPECT_EQ(held_pos, seeks.at(0).at(0).toInt());
    // The marker moves to row 1 when the first file ends. The preview then stops by itself after
    // the last file.
    ASSERT_TRUE(process_until([&] { return panel.list().has_marker(1); }));
    ASSERT_TRUE(process_until([&] { return !panel.preview().active(); }));
    EXPECT_FALSE(window.preview().playing());
    // After the preview ends, the time text resets and the pause button hides.
    EXPECT_EQ(QStringLiteral("00:00/00:00"), window.transport().time_text());
    EXPECT_FALSE(window.transport().pause_button().isVisible());
    // One LUMO_UI_PRE_DISPLAY for each file, in list order, their first words 0 and then 1.
    const auto pre = sent.of(LUMO_UI_PRE_DISPLAY);
    ASSERT_EQ(2u, pre.size());
    EXPECT_EQ(0, pre[0].word(0));
    EXPECT_EQ(1, pre[1].word(0));
    EXPECT_FALSE(panel.list().has_marker(0));
    EXPECT_FALSE(panel.list().has_marker(1));
}

TEST(ProgressGate, PostsEveryHundredMillisecondsGoingBackAndTheEnd) {
    CProgressGate gate;
    struct Step {
        int position;
        int length;
        bool passes;
    } steps[] = {{0, 1000, true},   {50, 1000, false}, {100, 1000, true},  {150, 1000, false},
                 {100, 1000, true}, {100, 1000, true}, {1000, 1000, true}, {1100, 1000, false},
                 {950, 1000, true}, {1000, 1000, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.position);
        EXPECT_EQ(s.passes, gate.pass(s.position, s.length));
    }
}

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Saves the old value, or the fact that there was none, before overwriting. Restoring in
    // reverse order means that if a name is set twice, its first original value comes back last.
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->existed)
                setenv(it->name, it->value.c_str(), 1);
            else
                unsetenv(it->name);
        }
    }

private:
    struct Saved {
        // Callers here pass string literals, which live for the whole run.
        const char* name;
        bool existed;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// Reads up to the first NUL or to the field's end, whichever comes first, so a full field without
// a NUL still reads.
std::string field_text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// True when every byte after the text is NUL. This catches bytes left over from an earlier fill.
bool zero_after_text(const char* field, size_t size) {
    for (size_t i = strnlen(field, size); i < size; ++i) {
        if (field[i] != '\0')
            return false;
    }
    return true;
}

}  // namespace

TEST_F(RecordingsTest, UploadStartsTheUploaderByNameAndSendsTheRecordingsRecord) {
    // 20 characters of 3 bytes: the 50-byte name field keeps the first 16 whole ones.
    const std::string name = "第一场直播录像第二部分精彩瞬间合集终版完";
    ASSERT_EQ(60u, name.size());
    const CRecordRow row = file_show(name);
    ScopedEnvironment env;
    // A namespace of this test alone, so that the receiving window can only be the one this test
    // starts.
    env.set("LUMO_OBJECT_NAMESPACE", "upload-" + std::to_string(getpid()));
    // The stand-in upload program is found on the PATH, as the program is started by name.
    env.set("PATH", std::string(LUMO_UPLOAD_PEER_DIR) + ":" + std::getenv("PATH"));
    // The receiving program writes the bytes here and the metadata to out.meta. out appears last,
    // so once it exists both files can be read.
    const std::string out = dir_.file("received");
    env.set("LUMO_UPLOAD_OUT", out);
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    // The button is hidden, yet a click sent straight to it still starts the upload.
    EXPECT_TRUE(panel.upload_button().isHidden());
    select(panel, 0);
    QTest::mouseClick(&panel.upload_button(), Qt::LeftButton);
    EXPECT_TRUE(boxes_.texts().isEmpty()) << boxes_.texts().join("|").toStdString();
    ASSERT_TRUE(lumo_test::wait_until([&] { return fs::exists(out); }, std::chrono::seconds(30)));

    // One message with dw_data 0, 348 bytes long, sent from this process.
    EXPECT_EQ("dw_data=0 size=348 sender=" + std::to_string(getpid()) + "\n",
              lumo_test::read_file(out + ".meta"));
    const std::string bytes = lumo_test::read_file(out);
    ASSERT_EQ(348u, bytes.size());
    CUploadRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    // 48 bytes is 16 whole characters. A 17th would need bytes 49 to 51 of the 50-byte field,
    // which must still end in a NUL.
    EXPECT_EQ(name.substr(0, 48), field_text(record.file_name, sizeof record.file_name));
    EXPECT_TRUE(zero_after_text(record.file_name, sizeof record.file_name));
    EXPECT_EQ(row.file_path, field_text(record.file_path, sizeof record.file_path));
    EXPECT_TRUE(zero_after_text(record.file_path, sizeof record.file_path));
    EXPECT_EQ("主播视频", field_text(record.file_type, sizeof record.file_type));
    EXPECT_TRUE(zero_after_text(record.file_type, sizeof record.file_type));
    EXPECT_EQ(row.file_size, record.file_size);
    EXPECT_GT(record.file_size, 0);
    // The record carries the row's length of 2 seconds.
    EXPECT_EQ(2, record.file_time);
}

TEST_F(RecordingsTest, UploadWithoutTheUploaderSaysSo) {
    file_show("a");
    ScopedEnvironment env;
    env.set("LUMO_OBJECT_NAMESPACE", "upload-missing-" + std::to_string(getpid()));
    lumo_test::TempDir empty;
    // With PATH pointing only at an empty folder the program cannot be found by name, so one box
    // is raised.
    env.set("PATH", empty.path().string());
    ClumoAssistantDlg window(bridge_, settings_);
    CVidWnd panel(window, store_);
    select(panel, 0);
    panel.upload_selected();
    EXPECT_EQ(QStringList{QStringLiteral("亲，调用上传程序失败")}, boxes_.texts());
}

TEST(UploadRecord, FieldsAreCutOnCharacterBoundariesAndALongPathIsRefused) {
    struct Case {
        std::string name;
        std::string path;
        bool fits;
        std::string kept_name;
    } cases[] = {
        {"short", "/v/short.flv", true, "short"},
        {std::string(49, 'a'), "/v/a.flv", true, std::string(49, 'a')},
        {std::string(50, 'a'), "/v/a.flv", true, std::string(49, 'a')},
        // 47 bytes, then a 3-byte character that does not fit whole.
        {std::string(47, 'a') + "场", "/v/a.flv", true, std::string(47, 'a')},
        {std::string(46, 'a') + "场", "/v/a.flv", true, std::string(46, 'a') + "场"},
        {"a", "/" + std::string(258, 'p'), true, "a"},
        {"a", "/" + std::string(259, 'p'), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        SCOPED_TRACE(c.path.size());
        CRecordRow row{7, c.name, c.path, "音乐娱乐", 1234, 56, std::string(32, '0')};
        CUploadRecord record;
        // The 0x5a fill makes any byte the function leaves unset show up in zero_after_text.
        std::memset(&record, 0x5a, sizeof record);
        // ASSERT, so a wrong fits answer stops the case before the fields are read.
        ASSERT_EQ(c.fits, lumo_upload_record(row, record));
        if (!c.fits)
            continue;
        EXPECT_EQ(c.kept_name, field_text(record.file_name, sizeof record.file_name));
        EXPECT_TRUE(zero_after_text(record.file_name, sizeof record.file_name));
        EXPECT_EQ(c.path, field_text(record.file_path, sizeof record.file_path));
        EXPECT_TRUE(zero_after_text(record.file_path, sizeof record.file_path));
        EXPECT_EQ("音乐娱乐", field_text(record.file_type, sizeof record.file_type));
        EXPECT_TRUE(zero_after_text(record.file_type, sizeof record.file_type));
        EXPECT_EQ(1234, record.file_size);
        EXPECT_EQ(56, record.file_time);
    }
}
