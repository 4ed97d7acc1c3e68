/*
 * Drives the presenter panels through real Qt widgets and checks what each one stores in the
 * settings and sends over the service bridge. The PanelTest fixture starts a test show with a
 * temporary settings folder, then builds the bridge and a camera switch on those settings. Each
 * test records outgoing messages with SentMessages and simulates the presenter with QTest key and
 * mouse events. Many controls send nothing until the camera is open, so tests open it before they
 * act. TearDown closes the camera before it stops the bridge.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/bitmap_slider.h"
#include "controls/button_ex.h"
#include "controls/font_preview_combo.h"
#include "controls/img_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "panels/audio_effect_wnd.h"
#include "panels/bea_dlg.h"
#include "panels/bea_skin.h"
#include "panels/opt_wnd.h"
#include "panels/setting_pages.h"
#include "panels/slider_wnd.h"
#include "panels/spe_wnd.h"
#include "panels/txt_dlg.h"
#include "res_db_fixture.h"
#include "sent_messages.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"

namespace {

using lumo_test::SentMessages;

// A running service, the settings and the camera switch the panels work with.
class PanelTest : public ::testing::Test {
protected:
    // The bridge must come up (create returns 1) before any panel is built; the ASSERT stops the
    // test otherwise.
    void SetUp() override {
        lumo_test::use_test_show(dir_, settings_);
        ASSERT_EQ(1, bridge_.create());
    }
    void TearDown() override {
        // Closes the camera while the bridge is still running, because camera_ was built on
        // bridge_.
        if (camera_.is_open())
            camera_.close();
        bridge_.stop();
    }

    // Members are built in declaration order, so dir_ has to come before settings_, which reads
    // its path, and bridge_ and settings_ have to come before camera_.
    lumo_test::TempDir dir_;
    // Answers any message boxes the panels raise; tests print the collected texts when opening the
    // camera fails.
    lumo_test::AnsweringNotifier boxes_;
    CIniConfig settings_{dir_.path().string()};
    CServiceBridge bridge_;
    CCameraSwitch camera_{bridge_, settings_};
};

// A picture resource whose local file is /res/<name>.png; the effect-picture test checks these
// paths in the spe_path of the records sent.
CResRow picture_row(int id, const char* name) {
    CResRow row;
    row.id = id;
    row.name = name;
    row.big_local = std::string("/res/") + name + ".png";
    row.type = 4;
    row.spe_type = 4;
    return row;
}

// Moves a slider to `pos` as a presenter does with the keyboard: from one step before, one
// key (which ends in the slider's "moved" notification).
void key_slider_to(CBitmapSlider& slider, int pos) {
    // Starting one below the target means one key press lands exactly on pos, so pos must be above
    // the slider's minimum.
    slider.set_pos(pos - 1);
    QTest::keyClick(&slider, Qt::Key_Right);
    ASSERT_EQ(pos, slider.pos());
}

// A point on a horizontal slider's channel `fraction` of the way along.
QPoint along_slider(const CBitmapSlider& slider, double fraction) {
    // The channel is measured in widget pixels; for example, a slider 200 wide at fraction 0.2
    // gives x = 40, at half the height.
    return QPoint(static_cast<int>(slider.width() * fraction), slider.height() / 2);
}

}  // namespace

TEST(ColourBalance, IsComputedInFloatingPoint) {
    // The expected values fit (v - 127.5) / 127.5: 0 gives -1, 255 gives 1, 128 gives 0.5 / 127.5
    // = 1 / 255, and 100 gives -27.5 / 127.5 ≈ -0.2157.
    const double_rgb_t rgb = lumo_colour_balance(0, 128, 255);
    EXPECT_DOUBLE_EQ(-1.0, rgb.r);
    EXPECT_NEAR(1.0 / 255, rgb.g, 1e-12);  // integer maths would give 0
    EXPECT_DOUBLE_EQ(1.0, rgb.b);
    EXPECT_NEAR(-0.2157, lumo_colour_balance(100, 0, 0).r, 1e-4);
}

TEST_F(PanelTest, CameraListShowsTheTestPatternAndFallsBackToTheFirst) {
    // A stored camera index far past the list, so the panel must fall back to the first entry.
    settings_.set(CIniKey::camera, 50);
    COptWnd2D panel(bridge_, settings_, camera_);
    // Called with no buffer, this returns how many cameras exist, which the combo box has to
    // match.
    const int count = lumo_camera_list(nullptr, 0);
    EXPECT_EQ(count, panel.camera_list().count());
    EXPECT_EQ(0, panel.camera_list().currentIndex());
    EXPECT_GE(panel.camera_list().findText("Test Pattern", Qt::MatchContains), 0)
        << panel.camera_list().itemText(0).toStdString();
}

TEST_F(PanelTest, PictureSlidersWorkOnlyWithTheCameraAndSendTheirValues) {
    COptWnd2D panel(bridge_, settings_, camera_);
    // Picture controls stay disabled while the camera is closed and are enabled once it opens.
    EXPECT_FALSE(panel.thinning().isEnabled());
    EXPECT_FALSE(panel.colour(0).isEnabled());
    ASSERT_TRUE(camera_.open()) << boxes_.texts().join("|").toStdString();
    EXPECT_TRUE(panel.thinning().isEnabled());
    SentMessages sent(bridge_);
    // The thinning message carries 0 in its first word and the slider position in its second.
    key_slider_to(panel.thinning(), 40);
    ASSERT_EQ(1u, sent.all.size());
    EXPECT_EQ(LUMO_UI_CAMERA_CTL_THIN, sent.all[0].id);
    EXPECT_EQ(0, sent.all[0].word(0));
    EXPECT_EQ(40, sent.all[0].word(1));
    EXPECT_EQ(0, sent.all[0].result);

    sent.clear();
    key_slider_to(panel.colour(0), 255);
    // Default moves the colour slider back to 128, and that sends 1 / 255 by the same balance
    // formula.
    QTest::mouseClick(&panel.default_button(), Qt::LeftButton);
    ASSERT_EQ(2u, sent.all.size());  // one for the slider, one for "default"
    const auto moved = sent.all[0].record<double_rgb_t>();
    EXPECT_DOUBLE_EQ(1.0, moved.r);
    const auto reset = sent.all[1].record<double_rgb_t>();
    EXPECT_NEAR(1.0 / 255, reset.r, 1e-12);
    EXPECT_EQ(128, panel.colour(0).pos());

    sent.clear();
    panel.mirror_box().click();
    // The stored flip value is the opposite of the box's checked state, and the message carries
    // the stored value.
    EXPECT_EQ(panel.mirror_box().isChecked() ? 0 : 1, settings_.get(CIniKey::flip));
    ASSERT_EQ(1u, sent.all.size());
    EXPECT_EQ(LUMO_UI_MIRROR_TURN_ROUND, sent.all[0].id);
    EXPECT_EQ(settings_.get(CIniKey::flip), sent.all[0].word(0));
}

// The picture follows a drag: every change of position while the thumb is held is sent, and
// the release sends the last value once more.
TEST_F(PanelTest, ThinningIsSentWhileTheSliderIsDragged) {
    COptWnd2D panel(bridge_, settings_, camera_);
    panel.show();
    ASSERT_TRUE(camera_.open()) << boxes_.texts().join("|").toStdString();
    CBitmapSlider& slider = panel.thinning();
    SentMessages sent(bridge_);
    // Pressing on the channel away from the thumb already sends a value, so the expected count is
    // one for the press, three for the moves and one for the release.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, along_slider(slider, 0.2));
    for (const double fraction : {0.4, 0.6, 0.8})
        QTest::mouseMove(&slider, along_slider(slider, fraction));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, along_slider(slider, 0.8));
    ASSERT_EQ(5u, sent.all.size());  // press, three moves, release
    int previous = -1;
    for (const auto& message : sent.all) {
        EXPECT_EQ(LUMO_UI_CAMERA_CTL_THIN, message.id);
        // Each move goes further right, so the values sent must not decrease.
        EXPECT_GE(message.word(1), previous);
        previous = message.word(1);
    }
    EXPECT_LT(sent.all[0].word(1), sent.all[3].word(1));
    EXPECT_EQ(slider.pos(), sent.all.back().word(1));
    // The release is 80% of the way along, well past the position the press started from.
    EXPECT_GT(slider.pos(), 60);
}

TEST_F(PanelTest, SubtitleIsSentOnlyWithTheCameraAndAsItsRecord) {
    CTxtDlg panel(bridge_, camera_);
    SentMessages sent(bridge_);
    panel.text_edit().setPlainText(QStringLiteral("欢迎来到直播间 welcome"));
    panel.scroll_list().setCurrentIndex(0);  // 向左
    // With the camera closed the button sends nothing, so the subtitle only goes out once the
    // camera is open.
    QTest::mouseClick(&panel.txt_button(), Qt::LeftButton);
    EXPECT_TRUE(sent.all.empty());  // camera closed: nothing
    ASSERT_TRUE(camera_.open());
    sent.clear();
    EXPECT_TRUE(panel.apply());
    ASSERT_EQ(1u, sent.all.size());
    ASSERT_EQ(348, sent.all[0].payload.size());
    const tLUMO_UI_OSD expected = lumo_osd_record(panel.choice());
    // The payload has to equal, byte for byte, the record built from the panel's current choice.
    EXPECT_EQ(0, std::memcmp(&expected, sent.all[0].payload.constData(), sizeof expected));
    const auto record = sent.all[0].record<tLUMO_UI_OSD>();
    EXPECT_EQ(std::string("欢迎来到直播间 welcome"), record.text);
    // Bottom with size 24 gives 360 - 24 = 336, as in the osd_record tests.
    EXPECT_EQ(336, record.osd_top);  // 底部, size 24
    EXPECT_EQ(0, sent.all[0].result);

    sent.clear();
    panel.turn_off();
    ASSERT_EQ(1u, sent.all.size());
    // Turning off sends kind 1 in the first word, which matches the off record.
    EXPECT_EQ(1, sent.all[0].word(0));
}

TEST_F(PanelTest, SubtitleTextHoldsAtMostEightyCharacters) {
    CTxtDlg panel(bridge_, camera_);
    // One hundred characters are typed in, but only the first eighty are kept.
    panel.text_edit().setPlainText(QString(100, QChar(0x5B57)));
    EXPECT_EQ(80, panel.text_edit().toPlainText().size());
}

// The font list offers the installed faces; the one chosen goes into the record.
TEST_F(PanelTest, SubtitleFontComesFromTheFontList) {
    CTxtDlg panel(bridge_, camera_);
    CFontPreviewCombo& fonts = panel.font_list();
    // Needs a second face so the test can choose one that is not current.
    ASSERT_GE(fonts.count(), 2);
    // The subtitle starts in a face with the Chinese glyphs when one is installed.
    if (fonts.findText("Noto Sans CJK SC") >= 0) {
        EXPECT_EQ(QString("Noto Sans CJK SC"), fonts.family());
    }
    // Whichever entry is not current, so the change of index always triggers the update.
    const int other = fonts.currentIndex() == 0 ? 1 : 0;
    fonts.setCurrentIndex(other);
    EXPECT_EQ(fonts.itemText(other).toStdString(), panel.choice().font);
    ASSERT_TRUE(camera_.open());
    SentMessages sent(bridge_);
    QTest::mouseClick(&panel.txt_button(), Qt::LeftButton);
    ASSERT_EQ(1u, sent.all.size());
    // The face field keeps 63 bytes before its NUL, so the sent name is cut to that length.
    EXPECT_EQ(fonts.itemText(other).left(63).toStdString(),
              std::string(sent.all[0].record<tLUMO_UI_OSD>().font_name));
}

TEST_F(PanelTest, BeautySwitchLevelsAndReset) {
    settings_.set(CIniKey::whitening, 12);  // clamped to 10
    settings_.set(CIniKey::smoothing, -1);  // clamped to 0
    CBeaSkin panel(bridge_, settings_, camera_);
    // The white slider shows the level × 10, so the clamped level 10 shows as 100.
    EXPECT_EQ(100, panel.white_slider().pos());
    EXPECT_EQ(0, panel.smooth_slider().pos());
    EXPECT_FALSE(panel.white_slider().isEnabled());
    ASSERT_TRUE(camera_.open());
    SentMessages sent(bridge_);
    // Turning beauty on sends the switch first, then the stored whitening and smoothing levels.
    QTest::mouseClick(&panel.switch_button(), Qt::LeftButton);
    EXPECT_EQ(1, settings_.get(CIniKey::beauty_on));
    EXPECT_TRUE(panel.white_slider().isEnabled());
    EXPECT_EQ(
        (std::vector<uint32_t>{LUMO_UI_SET_WHITE, LUMO_UI_WHITE_LEVEL, LUMO_UI_DERMABRASION_LEVEL}),
        sent.ids());
    EXPECT_EQ(0, sent.all[0].word(0));
    EXPECT_EQ(10, sent.all[1].word(0));
    EXPECT_EQ(0, sent.all[2].word(0));

    sent.clear();
    // Reset sends the reset, then levels 5 and 7, which both show as 50% and are stored.
    panel.reset();
    EXPECT_EQ((std::vector<uint32_t>{LUMO_UI_BEAUTY_RESET, LUMO_UI_WHITE_LEVEL,
                                     LUMO_UI_DERMABRASION_LEVEL}),
              sent.ids());
    EXPECT_EQ(5, sent.all[1].word(0));
    EXPECT_EQ(7, sent.all[2].word(0));
    EXPECT_EQ(QString("50%"), panel.white_text());
    EXPECT_EQ(QString("50%"), panel.smooth_text());
    EXPECT_EQ(5, settings_.get(CIniKey::whitening));
    EXPECT_EQ(7, settings_.get(CIniKey::smoothing));
    EXPECT_EQ(50, panel.white_slider().pos());
}

// Dragging a beauty slider shows the percentage as it goes; only the release stores and sends
// the level (slider x 10 / 100 for whitening).
TEST_F(PanelTest, BeautySliderSendsItsLevelAtRelease) {
    settings_.set(CIniKey::beauty_on, 1);
    CBeaSkin panel(bridge_, settings_, camera_);
    panel.show();
    ASSERT_TRUE(camera_.open());
    CBitmapSlider& slider = panel.white_slider();
    ASSERT_TRUE(slider.isEnabled());
    SentMessages sent(bridge_);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, along_slider(slider, 0.1));
    // While the thumb is held only the percentage label follows; nothing is sent or stored.
    QTest::mouseMove(&slider, along_slider(slider, 0.5));
    QTest::mouseMove(&slider, along_slider(slider, 0.75));
    EXPECT_TRUE(sent.all.empty());
    EXPECT_EQ(QString::asprintf("%d%%", slider.pos()), panel.white_text());
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, along_slider(slider, 0.75));
    ASSERT_EQ(1u, sent.all.size());
    EXPECT_EQ(LUMO_UI_WHITE_LEVEL, sent.all[0].id);
    // Integer maths: for example, a release at position 75 sends and stores 75 × 10 / 100 = 7.
    EXPECT_EQ(slider.pos() * 10 / 100, sent.all[0].word(0));
    EXPECT_EQ(slider.pos() * 10 / 100, settings_.get(CIniKey::whitening));
    sent.clear();
    // A key step counts as a finished move, so position 50 sends smoothing level 7 at once.
    key_slider_to(panel.smooth_slider(), 50);
    ASSERT_EQ(1u, sent.all.size());
    EXPECT_EQ(LUMO_UI_DERMABRASION_LEVEL, sent.all[0].id);
    EXPECT_EQ(7, sent.all[0].word(0));
    EXPECT_EQ(QString("50%"), panel.smooth_text());
}

TEST_F(PanelTest, EffectPictureChoiceRemovesTheOldOneAndIsAppliedAgainAtCameraOn) {
    settings_.set(CIniKey::special_effect, 1);
    CBeaDlg panel(bridge_, settings_, camera_);
    SentMessages sent(bridge_);
    // Stored choice 1 selects the second picture while the list is filled, without sending
    // anything.
    panel.add_pictures({picture_row(10, "star"), picture_row(11, "heart")});
    EXPECT_EQ(1, panel.selected());  // restored without sending
    EXPECT_TRUE(panel.list().is_selected(1));
    EXPECT_FALSE(panel.list().is_selected(0));
    EXPECT_EQ(11, panel.list().item_id(1));
    EXPECT_TRUE(sent.all.empty());
    ASSERT_TRUE(camera_.open());
    sent.clear();
    // Applying again first removes the current picture (spe_opt 1) and then applies it (spe_opt
    // 0).
    panel.apply_again();
    ASSERT_EQ(2u, sent.all.size());
    auto remove = sent.all[0].record<tLUMO_UI_SPE>();
    auto apply = sent.all[1].record<tLUMO_UI_SPE>();
    EXPECT_EQ(87u, remove.spe_type);
    EXPECT_EQ(std::string("/res/heart.png"), remove.spe_path);
    EXPECT_EQ(1, remove.spe_opt);
    EXPECT_EQ(0, apply.spe_opt);

    sent.clear();
    // Choosing another picture removes the old one first, then applies the new one and stores its
    // index.
    emit panel.list().item_clicked(0);  // what a click on the first picture emits
    ASSERT_EQ(2u, sent.all.size());
    EXPECT_TRUE(panel.list().is_selected(0));
    EXPECT_FALSE(panel.list().is_selected(1));
    EXPECT_EQ(std::string("/res/heart.png"), sent.all[0].record<tLUMO_UI_SPE>().spe_path);
    EXPECT_EQ(1, sent.all[0].record<tLUMO_UI_SPE>().spe_opt);
    EXPECT_EQ(std::string("/res/star.png"), sent.all[1].record<tLUMO_UI_SPE>().spe_path);
    EXPECT_EQ(0, settings_.get(CIniKey::special_effect));

    sent.clear();
    // Reset only removes the current picture, clears the selection and stores -1.
    QTest::mouseClick(&panel.reset_button(), Qt::LeftButton);
    ASSERT_EQ(1u, sent.all.size());
    EXPECT_EQ(1, sent.all[0].record<tLUMO_UI_SPE>().spe_opt);
    EXPECT_FALSE(panel.list().is_selected(0));
    EXPECT_EQ(-1, settings_.get(CIniKey::special_effect));
    // While a show of role 1 is live, choose sends nothing; the state goes back to kNoShow
    // afterwards.
    bridge_.set_live_state(1);  // during a show of role 1 nothing is sent
    sent.clear();
    panel.choose(1);
    EXPECT_TRUE(sent.all.empty());
    bridge_.set_live_state(CServiceBridge::kNoShow);
}

TEST_F(PanelTest, VoiceEffectGridPlaysByClickAndByDigit) {
    CAudioEffectWnd window(bridge_, nullptr, "");
    std::vector<CVoiceEffect> effects;
    for (int i = 1; i <= 11; ++i)
        effects.push_back(
            {"effect" + std::to_string(i), dir_.file("e" + std::to_string(i) + ".wav")});
    // Filling the grid in two steps must give the same 11 cells as filling it at once.
    window.set_effects({effects.begin(), effects.begin() + 7});
    window.add_effects({effects.begin() + 7, effects.end()});
    ASSERT_EQ(11, window.count());
    // Captions in the first nine cells add the digit that plays them.
    EXPECT_EQ(QString("effect5\n5"), window.caption(4));
    EXPECT_EQ(QString("effect9\n9"), window.caption(8));
    EXPECT_EQ(QString("effect10"), window.caption(9));  // fourth row: no digit
    SentMessages sent(bridge_);
    // The same digit from the main keys and from the keypad plays the same effect.
    window.on_hot_key(CAudioEffectWnd::kDigitKeys + 5);
    window.on_hot_key(CAudioEffectWnd::kKeypadKeys + 5);
    window.button(9)->click();
    ASSERT_EQ(3u, sent.all.size());
    EXPECT_EQ(dir_.file("e5.wav"), sent.all[0].record<tLUMO_UI_VOICE_EFFECTS>().path);
    EXPECT_EQ(dir_.file("e5.wav"), sent.all[1].record<tLUMO_UI_VOICE_EFFECTS>().path);
    EXPECT_EQ(dir_.file("e10.wav"), sent.all[2].record<tLUMO_UI_VOICE_EFFECTS>().path);
    // Only 11 of the cells hold effects, so a click on an empty cell reports false and sends
    // nothing.
    EXPECT_FALSE(window.click(3, 3));  // cell 12 is empty
    // Each drawn button keeps its cell and its effect; a mouse click on it plays the effect.
    CButtonEx* middle = window.button(4);
    ASSERT_NE(nullptr, middle);
    EXPECT_EQ(1, middle->row());
    EXPECT_EQ(2, middle->column());
    EXPECT_EQ(dir_.file("e5.wav"), middle->path());
    EXPECT_EQ(QSize(CAudioEffectWnd::kCellSize, CAudioEffectWnd::kCellSize), middle->size());
    window.show();
    sent.clear();
    // A real mouse click needs the window shown; the second cell plays e2.wav.
    QTest::mouseClick(window.button(1), Qt::LeftButton);
    ASSERT_EQ(1u, sent.all.size());
    EXPECT_EQ(dir_.file("e2.wav"), sent.all[0].record<tLUMO_UI_VOICE_EFFECTS>().path);
}

// A volume pop-up counts from the top: a drag down lowers the volume, shown as 100 - position,
// and every notification reports it.
TEST_F(PanelTest, VolumePopUpFollowsTheDragFromTheTop) {
    QWidget button;
    CsliderWnd popup(button, 75);
    EXPECT_EQ(75, popup.volume());
    EXPECT_EQ(QString("75"), popup.text());
    // The slider counts from the top, so volume 75 sits at position 100 - 75 = 25.
    EXPECT_EQ(25, popup.slider().pos());
    popup.show();
    QList<int> reported;
    QObject::connect(&popup, &CsliderWnd::volume_changed, [&](int v) { reported << v; });
    CBitmapSlider& slider = popup.slider();
    const QPoint thumb = slider.thumb_rect().center();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseMove(&slider, thumb + QPoint(0, 20));
    // Dragging past the bottom of the channel clamps at volume 0.
    QTest::mouseMove(&slider, QPoint(thumb.x(), slider.height() + 40));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier,
                        QPoint(thumb.x(), slider.height() + 40));
    ASSERT_EQ(3, reported.size());  // two moves, the release
    EXPECT_GT(reported[0], reported[1]);
    EXPECT_LT(reported[0], 75);
    EXPECT_EQ(0, reported[1]);  // past the bottom: silent
    EXPECT_EQ(0, reported[2]);
    EXPECT_EQ(QString("0"), popup.text());
    // Up is louder: one step from 0 reports and stores volume 1.
    QTest::keyClick(&slider, Qt::Key_Up);  // up is louder
    EXPECT_EQ(1, reported.last());
    EXPECT_EQ(1, popup.volume());
}

// The pop-up closes when the presenter clicks anywhere outside it (a click inside only moves it).
TEST_F(PanelTest, VolumePopUpClosesOnAClickOutsideIt) {
    QWidget button;
    button.show();
    CsliderWnd popup(button, 75);
    popup.pop_up();
    ASSERT_TRUE(popup.isVisible());
    // A click inside the pop-up keeps it open.
    QTest::mouseClick(&popup, Qt::LeftButton, Qt::NoModifier, QPoint(popup.width() / 2, 4));
    EXPECT_TRUE(popup.isVisible());
    // A point above and to the right of the pop-up counts as outside, which closes it without
    // changing the volume.
    QTest::mouseClick(&popup, Qt::LeftButton, Qt::NoModifier, QPoint(popup.width() + 30, -30));
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(75, popup.volume());
}

TEST_F(PanelTest, PathsPageStoresTheChosenFolderWithASlash) {
    CSettingPath page(settings_);
    const std::string chosen = dir_.file("videos");
    std::filesystem::create_directory(chosen);  // the dialog offers existing folders only
    // The injected chooser stands in for the folder dialog, and the test checks the dialog's
    // title.
    page.set_chooser([&](const QString& title, const QString&) {
        EXPECT_EQ(QString("请选择需要更换的目录："), title);
        return QString::fromStdString(chosen);
    });
    page.change(true);
    // The chosen folder is stored with a trailing slash.
    EXPECT_EQ(chosen + "/", settings_.text(CIniText::video_path));
    EXPECT_EQ(QString::fromStdString(chosen + "/"), page.video_folder());
    // A fresh CIniConfig that reads Config.ini must see the same path, so the change has to be
    // written to the file.
    CIniConfig reread(dir_.path().string());
    reread.load(dir_.file("Config.ini"));
    EXPECT_EQ(chosen + "/", reread.text(CIniText::video_path));
    page.set_chooser([](const QString&, const QString&) { return QString(); });
    page.change(false);  // nothing chosen: nothing changes
    // An empty choice leaves the picture path at its default.
    EXPECT_EQ(settings_.default_picture_path(), settings_.text(CIniText::picture_path));
}

TEST_F(PanelTest, VolumePageListsInputsAndSelectsTheFirstForAStoredIndexPastTheEnd) {
    // A stored input index far past the end, so the first input must be selected.
    settings_.set(CIniKey::audio_input, 40);
    CSettingVolWnd page(bridge_, settings_);
    page.reread();
    EXPECT_GE(page.inputs().count(), 2);  // at least the WAV-file and the silent microphone
    EXPECT_LE(page.inputs().count(), CSettingVolWnd::kMaxInputs);
    EXPECT_EQ(0, page.inputs().currentIndex());
    EXPECT_GE(page.outputs().findText("Null Output"), 0);
    page.show();
    page.show_level(50000);
    // Levels above 32767 are clamped to the meter's top.
    EXPECT_EQ(32767, page.meter().value());
}

// The resource database feeds the effect-picture list and the voice effects.
TEST_F(PanelTest, EffectsPanelFillsItsListsFromTheResourceDatabase) {
    CSpeWnd panel(bridge_, settings_, camera_);
    std::vector<CVoiceEffect> voices;
    QObject::connect(&panel, &CSpeWnd::voice_effects_added,
                     [&](const std::vector<CVoiceEffect>& added) {
                         voices.insert(voices.end(), added.begin(), added.end());
                     });
    int reads = 0;
    QObject::connect(&panel, &CSpeWnd::resources_read, [&](bool ok) {
        EXPECT_TRUE(ok);
        ++reads;
    });
    // A namespace made from the process id gives this run its own value; it is cleared once the
    // read has finished.
    setenv("LUMO_OBJECT_NAMESPACE", ("panels-" + std::to_string(getpid())).c_str(), 1);
    const std::string db = dir_.file("res.db");
    ASSERT_TRUE(lumo_test::make_res_db(db));
    panel.start_resources(db, 60000);
    // Runs the event loop until the one read signal arrives; the read reports success through ok.
    ASSERT_TRUE(lumo_test::process_until([&] { return reads == 1; }));
    unsetenv("LUMO_OBJECT_NAMESPACE");
    // The test database yields one picture for the list and one voice effect, at /r/clap.wav.
    EXPECT_EQ(1, panel.pictures().count());
    ASSERT_EQ(1u, voices.size());
    EXPECT_EQ("/r/clap.wav", voices[0].path);
}
