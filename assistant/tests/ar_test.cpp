/*
 * Exercises the AR background feature at several levels: the step arithmetic of CARScale and the
 * click-to-place mapping, the CAR_DIY store on disk, and the CARDlg panel, size control,
 * preparation dialog and main window against a running service bridge. Messages are read back
 * through SentMessages and boxes through AnsweringNotifier, which answers each box at once so
 * nothing blocks. ARPanelTest points the service and settings at a temporary folder before
 * creating the bridge, and panel() waits for the panel's hashing before a test uses it. Test
 * videos come from the external ffmpeg program.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/bitmap_slider.h"
#include "controls/img_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "lumo_md5.h"
#include "panels/ar_dlg.h"
#include "panels/ar_pos.h"
#include "panels/ar_switch.h"
#include "panels/ar_tip.h"
#include "panels/opt_wnd.h"
#include "panels/spe_wnd.h"
#include "sent_messages.h"
#include "settings/ini_config.h"
#include "store_test_util.h"
#include "stores/ar_diy.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"

namespace {

using lumo_test::process_until;
using lumo_test::SentMessages;

// Rows of the "ar" table in a store file, -1 when unreadable.
int stored_rows(const std::string& store) {
    return lumo_test::stored_rows(store, "ar");
}

// A one-second test video made by the ffmpeg program.
bool make_video(const std::string& path, const char* colour) {
    const std::string made = (std::filesystem::path(path).parent_path() / "made.mp4").string();
    // A one-second 320x240 clip of one colour from the lavfi source; any non-zero exit status
    // counts as failure.
    const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i color=c=") +
                                colour + ":s=320x240:d=1 -c:v libx264 -pix_fmt yuv420p '" + made +
                                "'";
    if (std::system(command.c_str()) != 0)
        return false;
    std::error_code error;
    std::filesystem::rename(made, path, error);  // the final name may hold quotes
    return !error;
}

// Paths are built from the name, so "sea" gives /res/sea.mp4, the path the SPE checks below
// expect.
CResRow background(int id, const std::string& name) {
    CResRow row;
    row.id = id;
    row.name = name;
    row.big_local = "/res/" + name + ".mp4";
    row.small_local = "/res/" + name + ".png";
    row.type = 1;
    return row;
}

// The (path, opt) pair of each LUMO_UI_SPE message in send order, each checked to carry the
// panel's kind.
std::vector<std::pair<std::string, int>> spe_records(const SentMessages& sent) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& m : sent.of(LUMO_UI_SPE)) {
        const auto record = m.record<tLUMO_UI_SPE>();
        EXPECT_EQ(CARDlg::kKind, record.spe_type);
        out.emplace_back(record.spe_path, record.spe_opt);
    }
    return out;
}

}  // namespace

// From the start (value 0, slider 10) each plus subtracts 0.5 and adds 1 to the slider; the
// eleventh is refused at -5 and 20, and twenty minus steps walk back to +5 and 0 before the next
// is refused.
TEST(ARScale, PlusTenTimesReachesMinusFiveAndStops) {
    CARScale scale;
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(scale.plus());
        EXPECT_FLOAT_EQ(-0.5f * i, scale.value);
        EXPECT_EQ(10 + i, scale.slider);
    }
    EXPECT_FALSE(scale.plus());
    EXPECT_FLOAT_EQ(-5.0f, scale.value);
    EXPECT_EQ(20, scale.slider);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(scale.minus());
    EXPECT_FALSE(scale.minus());
    EXPECT_FLOAT_EQ(5.0f, scale.value);
    EXPECT_EQ(0, scale.slider);
}

// The value is (10 - pos) * 0.5, so pos 3 gives 3.5 and pos 20 gives -5.
TEST(ARScale, SliderPositionGivesTheScale) {
    const std::pair<int, float> cases[] = {{0, 5.0f},   {10, 0.0f},  {11, -0.5f},
                                           {19, -4.5f}, {20, -5.0f}, {3, 3.5f}};
    for (const auto& [pos, value] : cases) {
        SCOPED_TRACE(pos);
        CARScale scale;
        scale.from_slider(pos);
        EXPECT_FLOAT_EQ(value, scale.value);
        EXPECT_EQ(pos, scale.slider);
    }
}

// Offsets inside the 99x74 map are scaled to 480x360 with integer division: (64,197) is offset
// (49,37), giving (237,180); the point one past the rect's corner gives the full 480x360.
TEST(ARPlace, ClicksInThePlaceMapAreScaledToThePicture) {
    const QRect inner = CARPos::inner_rect();
    ASSERT_EQ(QRect(15, 160, 99, 74), inner);
    const std::pair<QPoint, QPoint> cases[] = {
        {QPoint(15, 160), QPoint(0, 0)},
        {QPoint(64, 197), QPoint(49 * 480 / 99, 37 * 360 / 74)},
        {QPoint(113, 233), QPoint(98 * 480 / 99, 73 * 360 / 74)},
        {QPoint(114, 234), QPoint(480, 360)},
    };
    for (const auto& [click, place] : cases) {
        SCOPED_TRACE(testing::Message() << click.x() << "," << click.y());
        EXPECT_EQ(place, lumo_ar_place(click, inner));
    }
}

TEST(ARStore, VideosAreKnownByTheirMd5AndAnyPathIsStoredExactly) {
    lumo_test::TempDir dir;
    // The name holds quotes, a semicolon and SQL text, and the store must give it back unchanged.
    const std::string video = dir.file("x'); DROP TABLE ar; --.mp4");
    lumo_test::write_file(video, "abc");
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", lumo_md5_of_file(video));
    EXPECT_EQ("", lumo_md5_of_file(dir.file("missing.mp4")));

    const std::string store_path = dir.file("myar");
    {
        CAR_DIY store(store_path);
        ASSERT_TRUE(store.load());
        EXPECT_FALSE(store.exists("900150983cd24fb0d6963f7d28e17f72"));
        EXPECT_TRUE(store.add({dir.file("缩略图 'a'.png"), video, lumo_md5_of_file(video)}));
        EXPECT_TRUE(store.add({dir.file("b.png"), dir.file("b.mp4"), "0123"}));
        EXPECT_TRUE(store.exists("900150983cd24fb0d6963f7d28e17f72"));
    }
    // A second object on the same file shows the rows were written to disk, in insertion order.
    CAR_DIY again(store_path);
    ASSERT_TRUE(again.load());
    ASSERT_EQ(2u, again.items().size());
    EXPECT_EQ(dir.file("缩略图 'a'.png"), again.items()[0].thumbnail);
    EXPECT_EQ(video, again.items()[0].video);
    EXPECT_TRUE(again.remove("0123"));
    EXPECT_EQ(1, stored_rows(store_path));
    EXPECT_TRUE(again.clear());
    EXPECT_EQ(0, stored_rows(store_path));

    // Without a store nothing is ever taken as new.
    CAR_DIY disabled{std::string()};
    EXPECT_FALSE(disabled.load());
    EXPECT_TRUE(disabled.exists("0123"));
    EXPECT_FALSE(disabled.add({"a", "b", "c"}));
}

namespace {

// A running service, the settings and the background sub-panel with its store in the test's
// folder.
class ARPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service and settings must point at the test folder before the bridge creates the
        // service.
        lumo_test::use_test_devices(dir_, settings_);
        ASSERT_EQ(1, bridge_.create());
    }
    void TearDown() override { bridge_.stop(); }

    std::unique_ptr<CARDlg> panel() {
        // The store file and the folder path with its trailing slash both live in the test folder;
        // the own list fills only after hashing, hence the wait.
        auto dlg = std::make_unique<CARDlg>(bridge_, settings_, dir_.file("myar"),
                                            dir_.file("myardir") + "/");
        EXPECT_TRUE(process_until([&] { return dlg->hashing_done(); }));
        return dlg;
    }

    lumo_test::TempDir dir_;
    lumo_test::AnsweringNotifier boxes_;
    // dir_ is declared before settings_, so the folder exists by the time the settings are built
    // from its path.
    CIniConfig settings_{dir_.path().string()};
    CServiceBridge bridge_;
};

}  // namespace

TEST_F(ARPanelTest, OwnVideoGetsItsThumbnailAndASecondCopyIsNotListedTwice) {
    const std::string video = dir_.file("my 'clip'; 1.mp4");
    ASSERT_TRUE(make_video(video, "red"));
    const std::string copy = dir_.file("copy.mp4");
    std::filesystem::copy_file(video, copy);
    auto dlg = panel();
    SentMessages sent(bridge_);
    dlg->add_videos({QString::fromStdString(video)});
    ASSERT_TRUE(process_until([&] { return dlg->own_list().count() == 1; }));
    const auto thumbnails = sent.of(LUMO_UI_GET_THUMBNAIL);
    // One thumbnail request of 128x86 for the added video; the picture it names is then read back
    // from disk.
    ASSERT_EQ(1u, thumbnails.size());
    const auto record = thumbnails[0].record<tLUMO_UI_GET_THUMBNAIL>();
    EXPECT_EQ(video, record.src_path);
    EXPECT_EQ(128, record.width);
    EXPECT_EQ(86, record.height);
    const QImage thumbnail(QString::fromUtf8(record.dst_path));
    ASSERT_FALSE(thumbnail.isNull()) << record.dst_path;
    EXPECT_EQ(QSize(128, 86), thumbnail.size());
    EXPECT_GT(qRed(thumbnail.pixel(64, 43)), 180);  // the red video
    EXPECT_EQ("my 'clip'; 1", dlg->own_list().item_name(0));
    EXPECT_EQ(QString::fromStdString(video), dlg->own_list().item_data(0));

    // The copy has the same content as the listed video, so neither is listed again, though each
    // still gets a thumbnail request, making three in all.
    dlg->add_videos({QString::fromStdString(copy), QString::fromStdString(video)});
    ASSERT_TRUE(process_until([&] { return dlg->hashing_done(); }));
    // One more round of events lets any late result land before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(1, dlg->own_list().count());
    EXPECT_EQ(1, stored_rows(dir_.file("myar")));
    // Every thumbnail got a name of its own.
    const auto all = sent.of(LUMO_UI_GET_THUMBNAIL);
    ASSERT_EQ(3u, all.size());
    EXPECT_NE(std::string(all[1].record<tLUMO_UI_GET_THUMBNAIL>().dst_path),
              std::string(all[2].record<tLUMO_UI_GET_THUMBNAIL>().dst_path));

    // A restart lists it again; a video changed since is left out.
    dlg.reset();
    auto again = panel();
    ASSERT_TRUE(process_until([&] { return again->own_list().count() == 1; }));
    again.reset();
    // New content changes the file's MD5, so the stored row no longer matches and the video is
    // left out while its row stays.
    lumo_test::write_file(video, "changed");
    auto changed = panel();
    QCoreApplication::processEvents();
    EXPECT_EQ(0, changed->own_list().count());
    EXPECT_EQ(1, stored_rows(dir_.file("myar")));
}

TEST_F(ARPanelTest, OneChoiceAcrossBothListsIsStoredAndSentOnlyWhileReplacementIsOn) {
    const std::string video = dir_.file("own.mp4");
    ASSERT_TRUE(make_video(video, "blue"));
    auto dlg = panel();
    dlg->add_videos({QString::fromStdString(video)});
    ASSERT_TRUE(process_until([&] { return dlg->own_list().count() == 1; }));
    dlg->add_backgrounds({background(7, "sea"), background(8, "star")});
    // A second row with id 7 is not added again, so the list keeps two entries.
    dlg->add_backgrounds({background(7, "sea again")});
    ASSERT_EQ(2, dlg->official_list().count());

    SentMessages sent(bridge_);
    dlg->choose_official(1);
    // An official choice is stored as its list index.
    EXPECT_EQ(1, settings_.get(CIniKey::ar_selected));
    EXPECT_TRUE(sent.of(LUMO_UI_SPE).empty());  // replacement is off

    dlg->set_ar_on(true);
    dlg->choose_own(0);
    // An own choice is stored as 1000 plus its index, and choosing in one list clears the other.
    EXPECT_EQ(1000, settings_.get(CIniKey::ar_selected));
    EXPECT_EQ(-1, dlg->official_selected());
    EXPECT_EQ(0, dlg->own_selected());
    EXPECT_TRUE(dlg->own_list().is_selected(0));
    EXPECT_FALSE(dlg->official_list().is_selected(1));
    using Spe = std::vector<std::pair<std::string, int>>;
    // A switch sends the previous choice with opt 1, then the new one with opt 0.
    EXPECT_EQ((Spe{{"/res/star.mp4", 1}, {video, 0}}), spe_records(sent));

    sent.clear();
    dlg->choose_own(0);  // the chosen one again: nothing
    dlg->choose_official(0);
    EXPECT_EQ((Spe{{video, 1}, {"/res/sea.mp4", 0}}), spe_records(sent));
    sent.clear();
    dlg->reset_official();
    // Resetting sends only the removal of the current choice and stores -1.
    EXPECT_EQ((Spe{{"/res/sea.mp4", 1}}), spe_records(sent));
    EXPECT_EQ(-1, settings_.get(CIniKey::ar_selected));

    // "清空" does nothing without a chosen own video; "删除" removes the chosen one.
    dlg->clear_own();
    EXPECT_EQ(1, dlg->own_list().count());
    dlg->choose_own(0);
    sent.clear();
    dlg->remove_own();
    EXPECT_EQ((Spe{{video, 1}}), spe_records(sent));
    EXPECT_EQ(0, dlg->own_list().count());
    EXPECT_EQ(0, stored_rows(dir_.file("myar")));
    EXPECT_EQ(-1, settings_.get(CIniKey::ar_selected));
}

// The stored choice comes back after the first resource reading without sending anything; when
// that reading fails (no updater resources) an own video's choice still comes back and an
// official choice is kept for a later good reading.
TEST_F(ARPanelTest, StoredChoiceComesBackAfterTheFirstResourceReadingWithoutSending) {
    const std::string video = dir_.file("own.mp4");
    ASSERT_TRUE(make_video(video, "green"));
    {
        auto dlg = panel();
        dlg->add_videos({QString::fromStdString(video)});
        ASSERT_TRUE(process_until([&] { return dlg->own_list().count() == 1; }));
    }
    struct Case {
        int stored;
        bool read_ok;
        int official;
        int own;
        int stored_after;
    };
    // Stored 1000 brings back own video 0, and 1 brings back official 1; 1002, 999, 5 and -1 match
    // nothing and end as -1. After a failed reading the own choice still returns, while 1 selects
    // nothing yet stays stored.
    const Case cases[] = {{1000, true, -1, 0, 1000},  {1002, true, -1, -1, -1},
                          {999, true, -1, -1, -1},    {1, true, 1, -1, 1},
                          {5, true, -1, -1, -1},      {-1, true, -1, -1, -1},
                          {1000, false, -1, 0, 1000}, {1, false, -1, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.read_ok);
        settings_.set(CIniKey::ar_selected, c.stored);
        auto dlg = panel();
        ASSERT_TRUE(process_until([&] { return dlg->own_list().count() == 1; }));
        dlg->set_ar_on(true);
        SentMessages sent(bridge_);
        if (c.read_ok)
            dlg->add_backgrounds({background(1, "a"), background(2, "b")});
        dlg->on_resources_read(c.read_ok);
        EXPECT_EQ(c.official, dlg->official_selected());
        EXPECT_EQ(c.own, dlg->own_selected());
        EXPECT_EQ(c.stored_after, settings_.get(CIniKey::ar_selected));
        // Restoring a choice never sends a message, whatever the case.
        EXPECT_TRUE(sent.all.empty());
    }
}

// The size control shows at the preview's bottom-right corner while it is wanted and the pointer
// is inside the preview less one pixel at each side; the periodic check shows and hides it.
TEST_F(ARPanelTest, SizeControlShowsOnlyWhileWantedAndThePointerIsOverThePreview) {
    QWidget preview;
    preview.setGeometry(100, 100, 480, 360);
    preview.show();
    CARPos control(bridge_);
    bool wanted = true;
    CARPosHover hover(control, preview, [&wanted] { return wanted; });
    const QPoint origin = preview.mapToGlobal(QPoint(0, 0));
    struct Case {
        bool wanted;
        QPoint pointer;  // in the preview
        bool shown;
    };
    // The pointer counts as inside from 1 to size - 2 on each axis, so x = 0 and y = 359 hide the
    // control while (478,358) shows it.
    const Case cases[] = {{true, {240, 180}, true},  {true, {1, 1}, true},
                          {true, {478, 358}, true},  {true, {0, 180}, false},
                          {true, {240, 359}, false}, {true, {600, 180}, false},
                          {false, {240, 180}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.wanted << " " << c.pointer.x() << "," << c.pointer.y());
        wanted = c.wanted;
        QCursor::setPos(origin + c.pointer);
        // The pointer must really have moved, or the cases below would test nothing.
        ASSERT_EQ(origin + c.pointer, QCursor::pos());
        hover.check();
        EXPECT_EQ(c.shown, control.isVisible());
        if (c.shown) {
            // The control's top-left sits at the preview's size less its own.
            EXPECT_EQ(origin + QPoint(480 - CARPos::kWidth, 360 - CARPos::kHeight),
                      control.mapToGlobal(QPoint(0, 0)));
        }
    }
    // Without calling it: the timer's check follows the pointer both ways.
    wanted = true;
    QCursor::setPos(origin + QPoint(240, 180));
    // Without calling check(), only the hover's timer can change visibility, so the wait proves it
    // runs.
    EXPECT_TRUE(process_until([&] { return control.isVisible(); }));
    QCursor::setPos(origin + QPoint(700, 500));
    EXPECT_TRUE(process_until([&] { return !control.isVisible(); }));
}

TEST_F(ARPanelTest, SizeControlSendsScaleSliderAndPlace) {
    CARPos control(bridge_);
    control.show();
    SentMessages sent(bridge_);
    for (int i = 0; i < 11; ++i)
        QTest::mouseClick(&control.plus_button(), Qt::LeftButton);
    auto scales = sent.of(LUMO_UI_AR_SCALE);
    // Eleven clicks give ten messages because the eleventh plus is refused at -5.
    ASSERT_EQ(10u, scales.size());
    EXPECT_FLOAT_EQ(-5.0f, scales.back().record<tLUMO_UI_AR_SCALE>().scale);
    EXPECT_EQ(20, control.slider().pos());

    sent.clear();
    QTest::mouseClick(&control.minus_button(), Qt::LeftButton);
    ASSERT_EQ(1u, sent.of(LUMO_UI_AR_SCALE).size());
    EXPECT_FLOAT_EQ(-4.5f, sent.of(LUMO_UI_AR_SCALE)[0].record<tLUMO_UI_AR_SCALE>().scale);
    EXPECT_EQ(19, control.slider().pos());

    sent.clear();
    // The same point as in the place test: offset (49,37) becomes (237,180).
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(64, 197));
    ASSERT_EQ(1u, sent.of(LUMO_UI_AR_POSITION).size());
    EXPECT_EQ(49 * 480 / 99, sent.of(LUMO_UI_AR_POSITION)[0].word(0));
    EXPECT_EQ(180, sent.of(LUMO_UI_AR_POSITION)[0].word(1));
    // Outside the map nothing is sent.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(1u, sent.of(LUMO_UI_AR_POSITION).size());
}

namespace {

// Answers the preparation dialog as soon as it shows: OK (the countdown runs) or X.
void answer_tip(bool ok) {
    // A zero-delay timer fires once the dialog's own event loop runs, so the click reaches the
    // dialog opened by the emit below; a failed assertion only leaves this lambda.
    QTimer::singleShot(0, [ok] {
        auto* tip = qobject_cast<CTip*>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, tip);
        QTest::mouseClick(ok ? &tip->ok_button() : &tip->close_button(), Qt::LeftButton);
    });
}

}  // namespace

TEST_F(ARPanelTest, ClosingThePreparationWithXLeavesReplacementOffAndSendsNothing) {
    ClumoAssistantDlg window(bridge_, settings_);
    const CARPanels ar = lumo_add_ar_panels(window, dir_.path().string() + "/", 10);
    ASSERT_TRUE(window.camera().open());
    SentMessages sent(bridge_);
    window.options().picture().ar_box().setChecked(true);
    answer_tip(false);
    // The results are read straight after the emit, so the handler and its dialog have finished
    // when it returns.
    emit window.options().picture().ar_switched(true);
    EXPECT_FALSE(window.options().picture().ar_box().isChecked());
    EXPECT_FALSE(ar.ar_switch->is_on());
    EXPECT_TRUE(sent.all.empty());
    window.camera().close();
}

TEST_F(ARPanelTest, AfterTheCountdownReplacementStartsAndTheChoiceIsSentAgain) {
    ClumoAssistantDlg window(bridge_, settings_);
    const CARPanels ar = lumo_add_ar_panels(window, dir_.path().string() + "/", 10);
    ar.backgrounds->add_backgrounds({background(3, "room")});
    ar.backgrounds->choose_official(0);
    ASSERT_TRUE(window.camera().open());
    SentMessages sent(bridge_);
    window.options().picture().ar_box().setChecked(true);
    answer_tip(true);
    emit window.options().picture().ar_switched(true);
    EXPECT_TRUE(ar.ar_switch->is_on()) << boxes_.texts().join("|").toStdString();
    EXPECT_TRUE(boxes_.texts().isEmpty());
    // Starting sends the camera switch, then the default place, then the stored choice again, in
    // that order.
    EXPECT_EQ((std::vector<uint32_t>{LUMO_UI_CAMERA_CTL_AR, LUMO_UI_AR_POSITION, LUMO_UI_SPE}),
              sent.ids());
    // Word 0 is 0 to start replacement; switching off later sends 1.
    EXPECT_EQ(0, sent.of(LUMO_UI_CAMERA_CTL_AR)[0].word(0));
    EXPECT_EQ(0, sent.of(LUMO_UI_CAMERA_CTL_AR)[0].result);
    // The default place is the middle of 480x360.
    EXPECT_EQ(240, sent.of(LUMO_UI_AR_POSITION)[0].word(0));
    EXPECT_EQ(180, sent.of(LUMO_UI_AR_POSITION)[0].word(1));
    // A successful start also shows the effects tab at its background page.
    EXPECT_EQ(ClumoAssistantDlg::Tab::effects, window.current_tab());
    EXPECT_EQ(CSpeWnd::Page::background, window.effects().page());

    sent.clear();
    window.options().picture().ar_box().setChecked(false);
    emit window.options().picture().ar_switched(false);
    ASSERT_EQ(1u, sent.of(LUMO_UI_CAMERA_CTL_AR).size());
    EXPECT_EQ(1, sent.of(LUMO_UI_CAMERA_CTL_AR)[0].word(0));
    EXPECT_FALSE(ar.ar_switch->is_on());
    EXPECT_TRUE(boxes_.texts().isEmpty());
    window.camera().close();
}

TEST_F(ARPanelTest, StartTheServiceRefusesSaysSoAndLeavesTheBoxChecked) {
    ClumoAssistantDlg window(bridge_, settings_);
    const CARPanels ar = lumo_add_ar_panels(window, dir_.path().string() + "/", 10);
    // Without the camera the service refuses to start replacement.
    window.options().picture().ar_box().setChecked(true);
    answer_tip(true);
    emit window.options().picture().ar_switched(true);
    // The refusal shows exactly one box and leaves the box checked but the switch off.
    EXPECT_EQ(QStringList{"开启AR失败"}, boxes_.texts());
    EXPECT_TRUE(window.options().picture().ar_box().isChecked());
    EXPECT_FALSE(ar.ar_switch->is_on());
}

TEST(ARTip, CountdownShowsTheSecondsLeftAndCloses) {
    // Each distinct countdown text is recorded while waiting for the dialog to be accepted; the
    // last must be the one-second text, and each must match the pattern with a digit from 1 to 5.
    CTip tip(nullptr, 1);
    QStringList shown;
    tip.show();
    QTest::mouseClick(&tip.ok_button(), Qt::LeftButton);
    EXPECT_FALSE(tip.ok_button().isEnabled());
    ASSERT_TRUE(process_until([&] {
        const QString text = tip.countdown().text();
        if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text))
            shown << text;
        return tip.result() == QDialog::Accepted;
    }));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ("还剩下1秒", shown.last());
    for (const QString& text : shown)
        EXPECT_TRUE(QRegularExpression("^还剩下[1-5]秒$").match(text).hasMatch())
            << text.toStdString();
}
