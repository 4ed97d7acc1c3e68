/*
 * Builds the frameless main window in code: a banner with home, settings, hide and close buttons,
 * the preview, the transport bar, a row of face buttons, four tabs over a stack of panels, and the
 * settings and volume pop-ups. The constructor joins the camera switch, tray icon, music watchdog
 * and service bridge by signals. User actions mostly become settings writes and bridge sends, and
 * the window reports outward through its own signals for stopping music, recording and file
 * preview and for the end. The build steps run in order because later ones use widgets made
 * earlier.
 */
#include "ui/main_dlg.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

#include "app/trace.h"
#include "controls/z_button_ex.h"
#include "lumo_process.h"
#include "panels/audio_effect_wnd.h"
#include "panels/opt_wnd.h"
#include "panels/setting_publish.h"
#include "panels/setting_wnd.h"
#include "panels/slider_wnd.h"
#include "panels/spe_wnd.h"
#include "settings/ini_config.h"
#include "ui/art.h"
#include "ui/camera_switch.h"
#include "ui/music_watchdog.h"
#include "ui/notifier.h"
#include "ui/render_wnd.h"
#include "ui/system_icon.h"
#include "ui/transport_bar.h"

namespace {

// Must agree with the four captions below and the four widgets build_panel_area adds to the stack.
constexpr int kTabCount = 4;
constexpr int kTabWidth = 72;
constexpr int kTabHeight = 34;
constexpr int kCornerRadius = 10;
constexpr QSize kRowButton(64, 48);
const char* const kTabCaptions[kTabCount] = {"视频", "音乐", "录像", "特效"};
// The platform's home page (image 1003 of the banner).
constexpr const char* kHomePage = "https://www.halvorn.tv/";

// Tabs and stacked panels are indexed by this offset; build_panel_area makes tab i from options +
// i, so options maps to 0 and the fourth tab to 3.
int tab_slot(ClumoAssistantDlg::Tab tab) {
    return static_cast<int>(tab) - static_cast<int>(ClumoAssistantDlg::Tab::options);
}

// Only two-state buttons get a lit face; others get a null pixmap. The caption doubles as tooltip,
// empty for banner buttons, which set their own.
CZButtonEx* face_button(QWidget* parent, lumo_art::Glyph glyph, const QString& caption, QSize size,
                        bool two_state, const char* name) {
    auto* button = new CZButtonEx(parent);
    button->set_images(lumo_art::button_face(glyph, caption, size, false),
                       two_state ? lumo_art::button_face(glyph, caption, size, true) : QPixmap());
    button->setToolTip(caption);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

}  // namespace

// The watchdog's lambda keeps a reference to the bridge and asks it whether music still plays.
ClumoAssistantDlg::ClumoAssistantDlg(CServiceBridge& bridge, CIniConfig& settings, QWidget* parent)
    : CLUMODlg(parent, Qt::Window | Qt::FramelessWindowHint),
      bridge_(bridge),
      settings_(settings),
      preview_(new CRenderWnd(this)),
      tray_(new CSystemIcon(this)),
      camera_(new CCameraSwitch(bridge, settings, this)),
      watchdog_(new CMusicWatchdog([&bridge] { return bridge.music_playing(); }, this)) {
    setObjectName(QStringLiteral("lumo_main_window"));
    setWindowTitle(QString::fromUtf8(LUMO_DISPLAY_NAME));
    setWindowIcon(lumo_art::app_icon());
    setFixedSize(kWidth, kHeight);
    // build_popups attaches the volume pop-ups to buttons made in build_button_row, so it has to
    // come after it.
    build_banner();
    // The preview sits one pixel below the banner, under its separator.
    preview_->move(0, kBannerHeight + 1);
    build_transport();
    build_button_row();
    build_panel_area();
    build_popups();

    connect(preview_, &CRenderWnd::camera_toggle_requested, camera_, &CCameraSwitch::toggle);
    connect(camera_, &CCameraSwitch::preview_state, this, &ClumoAssistantDlg::set_preview_state);
    connect(camera_, &CCameraSwitch::camera_state, this, &ClumoAssistantDlg::on_camera_state);
    connect(watchdog_, &CMusicWatchdog::silent, this, &ClumoAssistantDlg::on_music_over);
    connect(tray_, &CSystemIcon::open_requested, this, &ClumoAssistantDlg::restore);
    connect(tray_, &CSystemIcon::exit_requested, this, &ClumoAssistantDlg::request_exit);
    connect(&bridge_, &CServiceBridge::notice_arrived, this, &ClumoAssistantDlg::on_notice);
    connect(&bridge_, &CServiceBridge::frame_ready, this, &ClumoAssistantDlg::on_frame_ready);
    // Tray and bridge attachment come last, after every connection; the destructor undoes both.
    tray_->add();
    bridge_.set_attached(true);
}

// voice_effects_ is a QPointer made on first use; if it is already gone it is null and the delete
// does nothing.
ClumoAssistantDlg::~ClumoAssistantDlg() {
    bridge_.set_attached(false);
    bridge_.set_preview_playing(false);
    tray_->remove();
    delete voice_effects_;
}

void ClumoAssistantDlg::build_banner() {
    // Kept as an image and drawn in paintEvent.
    banner_ = lumo_art::top_banner(QSize(kWidth, kBannerHeight)).toImage();
    // Centres the 28-pixel buttons: a banner 40 high would give a top of 6.
    const int top = (kBannerHeight - 28) / 2;
    auto* home =
        face_button(this, lumo_art::Glyph::home, QString(), QSize(28, 28), false, "home_button");
    home->setToolTip(QStringLiteral("官网"));
    // The banner buttons sit on a 32-pixel grid from the right edge: home at width-128, settings
    // -96, hide -64, close -32.
    home->move(kWidth - 4 * 32, top);
    connect(home, &CZButtonEx::clicked, this, [] { lumo_open_url(kHomePage); });
    settings_button_ = face_button(this, lumo_art::Glyph::settings, QString(), QSize(28, 28), false,
                                   "settings_button");
    settings_button_->setToolTip(QStringLiteral("设置"));
    settings_button_->move(kWidth - 3 * 32, top);
    connect(settings_button_, &CZButtonEx::clicked, this, [this] { open_settings(false); });
    auto* hide = face_button(this, lumo_art::Glyph::minimise, QString(), QSize(28, 28), false,
                             "hide_button");
    hide->setToolTip(QStringLiteral("最小化到托盘"));
    hide->move(kWidth - 2 * 32, top);
    connect(hide, &CZButtonEx::clicked, this, &QWidget::hide);
    auto* close =
        face_button(this, lumo_art::Glyph::close, QString(), QSize(28, 28), false, "close_button");
    close->setToolTip(QStringLiteral("隐藏窗口"));
    close->move(kWidth - 32, top);
    // Close only hides as well; in this file leaving the program goes through the tray's exit
    // request.
    connect(close, &CZButtonEx::clicked, this, &QWidget::hide);
}

void ClumoAssistantDlg::build_transport() {
    transport_ = new CTransportBar(this);
    // The transport bar lies under the preview, as wide as the picture.
    transport_->setGeometry(0, kBannerHeight + 359, CServiceBridge::kPictureWidth,
                            CTransportBar::kHeight);
    transport_->set_file_controls(false);
    // Stop ends both a playing file preview, through the signal, and the music.
    connect(transport_, &CTransportBar::stop_clicked, this, [this] {
        emit file_preview_stop_requested();
        stop_music();
    });
}

void ClumoAssistantDlg::build_button_row() {
    auto* row = new QWidget(this);
    // The row fills from banner+398 down to 53 pixels above the window's bottom.
    row->setGeometry(0, kBannerHeight + 398, CServiceBridge::kPictureWidth,
                     kHeight - 53 - (kBannerHeight + 398));
    button_row_ = new QHBoxLayout(row);
    button_row_->setContentsMargins(10, 4, 10, 4);
    button_row_->setSpacing(6);
    camera_button_ = face_button(row, lumo_art::Glyph::camera, QStringLiteral("摄像头"), kRowButton,
                                 true, "camera_button");
    connect(camera_button_, &CZButtonEx::clicked, camera_, [this] {
        // The click flipped the button; the camera state decides what it shows.
        camera_button_->set_check(camera_->is_open());
        // toggle() then sets every registered control through show_all, so the face ends on the
        // result, including a rollback after a failure.
        camera_->toggle();
    });
    // register_control also sets the button's check from the current camera state.
    camera_->register_control(camera_button_);
    volume_button_ = face_button(row, lumo_art::Glyph::volume, QStringLiteral("VOL"), kRowButton,
                                 false, "volume_button");
    mic_button_ = face_button(row, lumo_art::Glyph::microphone, QStringLiteral("MIC"), kRowButton,
                              false, "mic_button");
    ktv_button_ = face_button(row, lumo_art::Glyph::ktv, QStringLiteral("KTV"), kRowButton, true,
                              "ktv_button");
    // Checked means any mode other than studio.
    ktv_button_->set_check(settings_.get(CIniKey::ktv_mode) != kStudioMode);
    connect(ktv_button_, &CZButtonEx::clicked, this, &ClumoAssistantDlg::on_ktv_button);
    voice_effects_button_ = face_button(row, lumo_art::Glyph::effects, QStringLiteral("音效"),
                                        kRowButton, false, "voice_effects_button");
    connect(voice_effects_button_, &CZButtonEx::clicked, this,
            &ClumoAssistantDlg::show_voice_effects);
    record_button_ = face_button(row, lumo_art::Glyph::record, QStringLiteral("开启录制"),
                                 kRowButton, true, "record_button");
    // Insertion order is the left-to-right order; the stretch keeps the buttons to the left.
    for (CZButtonEx* button : {camera_button_, volume_button_, mic_button_, ktv_button_,
                               voice_effects_button_, record_button_})
        button_row_->addWidget(button);
    button_row_->addStretch(1);
}

void ClumoAssistantDlg::build_panel_area() {
    // One pixel is left between picture and panels.
    const int left = CServiceBridge::kPictureWidth + 1;
    const int top = kBannerHeight + 1;
    for (int i = 0; i < kTabCount; ++i) {
        auto* tab = new CZButtonEx(this);
        const QString caption = QString::fromUtf8(kTabCaptions[i]);
        tab->set_images(lumo_art::tab_face(caption, QSize(kTabWidth, kTabHeight), false),
                        lumo_art::tab_face(caption, QSize(kTabWidth, kTabHeight), true));
        tab->setObjectName(QStringLiteral("tab_%1").arg(static_cast<int>(Tab::options) + i));
        // Tabs are right-aligned: tab i at kWidth - (4 - i) * 72, so the first at kWidth-288 and
        // the last at kWidth-72.
        tab->move(kWidth - (kTabCount - i) * kTabWidth, top);
        connect(tab, &CZButtonEx::clicked, this,
                [this, i] { select_tab(static_cast<Tab>(static_cast<int>(Tab::options) + i)); });
        tabs_[i] = tab;
    }
    panels_ = new QStackedWidget(this);
    // The panels fill from under the tabs to one pixel above the bottom banner.
    panels_->setGeometry(left, top + kTabHeight, kPanelWidth,
                         kHeight - kBottomBannerHeight - 1 - (top + kTabHeight));
    options_ = new COptWnd(bridge_, settings_, *camera_, panels_);
    effects_ = new CSpeWnd(bridge_, settings_, *camera_, panels_);
    panels_->addWidget(options_);
    // Slots 1 and 2 hold empty placeholders until set_panel replaces them; the addWidget order
    // must follow tab_slot.
    panels_->addWidget(new CLUMODlg(panels_));
    panels_->addWidget(new CLUMODlg(panels_));
    panels_->addWidget(effects_);
    connect(options_, &COptWnd::volume_settings_requested, this, [this] { open_settings(true); });
    tabs_[0]->set_check(true);
    panels_->setCurrentIndex(0);
}

void ClumoAssistantDlg::build_popups() {
    settings_wnd_ = new CSettingWnd(bridge_, settings_, *camera_, this);
    connect(settings_wnd_, &CSettingWnd::ktv_chosen, this, &ClumoAssistantDlg::on_ktv_chosen);
    connect(settings_wnd_, &CSettingWnd::mic_reopen_requested, this,
            [this] { reopen_microphone(false); });
    connect(settings_wnd_, &CSettingWnd::mic_restart_requested, this,
            &ClumoAssistantDlg::restart_microphone);
    connect(this, &ClumoAssistantDlg::tone_level, settings_wnd_, &CSettingWnd::show_level);
    connect(this, &ClumoAssistantDlg::publish_status, &settings_wnd_->publish_page(),
            &CSettingPublish::show_status);
    // Each pop-up starts at the stored volume and opens from its button.
    music_volume_ = new CsliderWnd(*volume_button_, settings_.get(CIniKey::music_volume), this);
    mic_volume_ = new CsliderWnd(*mic_button_, settings_.get(CIniKey::mic_volume), this);
    for (CsliderWnd* popup : {music_volume_, mic_volume_}) {
        // The pop-up is captured so that on_volume_changed can tell music from microphone.
        connect(popup, &CsliderWnd::volume_changed, this,
                [this, popup](int value) { on_volume_changed(popup, value); });
    }
    connect(volume_button_, &CZButtonEx::clicked, music_volume_, &CsliderWnd::pop_up);
    connect(mic_button_, &CZButtonEx::clicked, mic_volume_, &CsliderWnd::pop_up);
}

// Inserting at the slot pushes the old widget one place down; removing it brings the indices back.
// The panel stack owns the new widget, the old one is deleted, and the current index is set again
// because the insert and removal can change the page shown.
void ClumoAssistantDlg::set_panel(Tab tab, QWidget* panel) {
    const int slot = tab_slot(tab);
    QWidget* old = panels_->widget(slot);
    panels_->insertWidget(slot, panel);
    panels_->removeWidget(old);
    delete old;
    panels_->setCurrentIndex(tab_slot(current_tab_));
}

QWidget* ClumoAssistantDlg::panel(Tab tab) const {
    return panels_->widget(tab_slot(tab));
}

CZButtonEx& ClumoAssistantDlg::tab_button(Tab tab) {
    return *tabs_[tab_slot(tab)];
}

void ClumoAssistantDlg::select_tab(Tab tab) {
    // Checks are set on every call, even for the current tab, so a click that flipped a tab's own
    // face is put right.
    for (int i = 0; i < kTabCount; ++i)
        tabs_[i]->set_check(i == tab_slot(tab));
    if (tab == current_tab_)
        return;
    current_tab_ = tab;
    panels_->setCurrentIndex(tab_slot(tab));
    // Entering the options tab reselects its sub panel; entering effects refreshes it.
    if (tab == Tab::options)
        options_->select_sub_panel();
    else if (tab == Tab::effects)
        effects_->refresh();
}

void ClumoAssistantDlg::set_preview_state(bool on) {
    // on_frame_ready shows pictures only while the preview plays.
    bridge_.set_preview_playing(on);
    preview_->set_playing(on);
}

void ClumoAssistantDlg::restore() {
    showNormal();
    raise();
    activateWindow();
}

// Options tab, effect reset, music stop, then the camera close; a refused close leaves the camera
// open, reported by its own box.
void ClumoAssistantDlg::reset_routine() {
    select_tab(Tab::options);
    effects_->reset();
    stop_music();
    if (camera_->is_open())
        camera_->close();
}

void ClumoAssistantDlg::request_exit() {
    // Declining the box leaves everything running.
    if (!lumo_confirm(QStringLiteral("您确定要离开吗, 亲?"), this))
        return;
    end_now();
}

void ClumoAssistantDlg::end_now() {
    // File preview stops first and ended() comes last, so its listeners find the window reset.
    emit file_preview_stop_requested();
    reset_routine();
    emit ended();
}

void ClumoAssistantDlg::stop_music() {
    // The watchdog is disarmed before the stop request goes out.
    watchdog_->disarm();
    emit music_stop_requested();
    transport_->clear();
}

void ClumoAssistantDlg::on_camera_state(bool open) {
    tray_->set_camera_open(open);
    // Any close, including the rollback inside open(), asks the recording to stop.
    if (!open)
        emit recording_stop_requested();
}

void ClumoAssistantDlg::on_frame_ready() {
    // take_frame fills picture_ either way; a frame arriving while the preview is off is dropped.
    if (bridge_.take_frame(picture_) && preview_->playing())
        preview_->show_picture(picture_);
}

void ClumoAssistantDlg::send_ktv_mode() {
    bridge_.send_ktv_mode_outside_guest_show(settings_.get(CIniKey::ktv_mode));
}

void ClumoAssistantDlg::on_ktv_button() {
    // Checked stores KTV, unchecked studio; the settings window then shows the stored mode.
    settings_.set(CIniKey::ktv_mode, ktv_button_->check() ? kKtvMode : kStudioMode);
    send_ktv_mode();
    settings_wnd_->show_ktv_mode(settings_.get(CIniKey::ktv_mode));
}

void ClumoAssistantDlg::on_ktv_chosen(bool chosen) {
    if (chosen) {
        // The button is set from the stored mode before on_ktv_button reads it back and sends it.
        ktv_button_->set_check(settings_.get(CIniKey::ktv_mode) != kStudioMode);
        on_ktv_button();
    }
    settings_wnd_->show_ktv_mode(settings_.get(CIniKey::ktv_mode));
}

// The microphone opens again so that the level meter gets values. The service measures the
// voice only while it plays it back (KTV mode), so KTV mode runs while the settings window is
// open; the presenter's stored KTV or studio choice is not changed, and the window sends it
// again when it closes.
void ClumoAssistantDlg::reopen_microphone(bool tell_settings) {
    // A failed open is only reported; KTV mode is still sent.
    if (!camera_->open_voice())
        lumo_notify(QStringLiteral("麦克风打开失败"));
    bridge_.send_ktv_mode_outside_guest_show(kKtvMode);
    if (tell_settings)
        settings_wnd_->show_ktv_mode(settings_.get(CIniKey::ktv_mode));
}

void ClumoAssistantDlg::restart_microphone() {
    // Music stops first and restarts only when it was playing and both close and open succeeded;
    // an early failure leaves it stopped.
    const bool music_was_playing = bridge_.music_playing();
    if (music_was_playing)
        stop_music();
    if (!camera_->close_voice()) {
        lumo_notify(QStringLiteral("麦克风关闭失败"));
        return;
    }
    if (!camera_->open_voice()) {
        lumo_notify(QStringLiteral("麦克风打开失败"));
        return;
    }
    if (music_was_playing)
        emit music_restart_requested();
}

void ClumoAssistantDlg::open_settings(bool on_volume_page) {
    // The page test runs on the freshly reread window, before a volume page is chosen below.
    settings_wnd_->reread();
    if (settings_wnd_->on_volume_page())
        reopen_microphone(true);
    settings_wnd_->show_centred(this);
    if (on_volume_page)
        settings_wnd_->select_volume_page();
}

void ClumoAssistantDlg::on_volume_changed(CsliderWnd* popup, int value) {
    // The value is always stored but sent only while the camera is open; otherwise
    // send_voice_settings sends it on the next open.
    const bool music = popup == music_volume_;
    settings_.set(music ? CIniKey::music_volume : CIniKey::mic_volume, value);
    if (camera_->is_open()) {
        bridge_.send_record(music ? LUMO_UI_MUSIC_VOLUME : LUMO_UI_MIC_VOLUME,
                            lumo_int_record{CIniConfig::volume_for_service(value)});
    }
    lumo_trace(music ? "[volume of mus:%d]\n" : "[volume of mic:%d]\n", value);
}

CAudioEffectWnd* ClumoAssistantDlg::voice_effects() {
    // Null until show_voice_effects has made the window.
    return voice_effects_.data();
}

void ClumoAssistantDlg::show_voice_effects() {
    // Made on first use with the current voice list, then kept in step with later additions.
    if (voice_effects_.isNull()) {
        voice_effects_ = new CAudioEffectWnd(bridge_, this);
        voice_effects_->set_effects(effects_->lists().voices());
        connect(effects_, &CSpeWnd::voice_effects_added, voice_effects_.data(),
                &CAudioEffectWnd::add_effects);
    }
    voice_effects_->show_centred(this);
}

void ClumoAssistantDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Background, banner, a dark-over-light separator at y 436 and 437 from x 10 to 470, then the
    // bottom banner strip.
    painter.fillRect(rect(), lumo_art::kBackground);
    painter.drawImage(0, 0, banner_);
    painter.setPen(lumo_art::kLineDark);
    painter.drawLine(10, 436, 470, 436);
    painter.setPen(lumo_art::kLineLight);
    painter.drawLine(10, 437, 470, 437);
    painter.fillRect(QRect(0, height() - kBottomBannerHeight, width(), kBottomBannerHeight),
                     QColor(20, 20, 22));
}

void ClumoAssistantDlg::resizeEvent(QResizeEvent* event) {
    // Rounded corners come from a polygon mask, rebuilt on each resize; the size is fixed, so in
    // practice once.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    CLUMODlg::resizeEvent(event);
}
