/*
 * Builds the settings dialog: a row of five tab buttons switches a stacked widget holding the five
 * pages, and OK, CANCLE and a close button end it. reread() refreshes the pages and records the
 * KTV mode found at opening. select() keeps the tab checks in step with the shown page and asks
 * for the microphone when the volume page comes up. ok() stores a changed KTV choice, and cancel()
 * and close put back the mode at opening. Both run leave(), which hides the window, resends the
 * stored mode and closes the voice when the camera is closed.
 */
#include "panels/setting_wnd.h"

#include <QPainter>
#include <QStackedWidget>

#include "bridge/service_bridge.h"
#include "controls/z_button_ex.h"
#include "lumo_paths.h"
#include "lumo_publish_targets.h"
#include "panels/panel_style.h"
#include "panels/setting_pages.h"
#include "panels/setting_publish.h"
#include "settings/ini_config.h"
#include "ui/art.h"
#include "ui/camera_switch.h"

namespace {
// Top-left corner of the page stack. The tab row sits 40 px above it, at y 30.
constexpr int kPageLeft = 30;
constexpr int kPageTop = 70;
// Tabs are placed 86 px apart (width plus 6), so the fifth tab starts at x 30 + 4 * 86 = 374.
const QSize kPageButton(80, 30);
const QSize kDialogButton(80, 28);
}  // namespace

CSettingWnd::CSettingWnd(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
                         QWidget* parent)
    : CLUMODlg(parent, Qt::Dialog | Qt::FramelessWindowHint),
      bridge_(bridge),
      settings_(settings),
      camera_(camera),
      pages_(new QStackedWidget(this)),
      volume_(new CSettingVolWnd(bridge, settings)),
      ktv_(new CSettingKtv),
      paths_(new CSettingPath(settings)),
      about_(new CSettingAbout),
      publish_(new CSettingPublish(bridge, lumo_data_dir() + LUMO_PUBLISH_TARGETS_FILE)),
      ok_(lumo_text_button(this, QStringLiteral("OK"), kDialogButton)),
      cancel_(lumo_text_button(this, QStringLiteral("CANCLE"), kDialogButton)) {
    setObjectName(QStringLiteral("settings_window"));
    setWindowTitle(QStringLiteral("设置"));
    setFixedSize(kWidth, kHeight);
    lumo_panel_style(*this);
    // Caption order must match the Page enum and the order the pages are added below, since index
    // i selects page i.
    const char* const captions[kPages] = {"VOL", "KTV", "path", "ABOUT ME", "推流"};
    for (int i = 0; i < kPages; ++i) {
        auto* button = new CZButtonEx(this);
        const QString caption = QString::fromUtf8(captions[i]);
        button->set_images(lumo_art::tab_face(caption, kPageButton, false),
                           lumo_art::tab_face(caption, kPageButton, true));
        button->setObjectName(QStringLiteral("page_") + caption);
        button->move(kPageLeft + i * (kPageButton.width() + 6), 30);
        // The tab's index is captured by value, so each button selects its own page.
        connect(button, &CZButtonEx::clicked, this, [this, i] { select(static_cast<Page>(i)); });
        page_buttons_[i] = button;
    }
    auto* close = new CZButtonEx(this);
    close->set_images(
        lumo_art::button_face(lumo_art::Glyph::close, QString(), QSize(22, 22), false));
    close->setObjectName(QStringLiteral("settings_close"));
    close->move(kWidth - 30, 6);
    connect(close, &CZButtonEx::clicked, this, &CSettingWnd::cancel);
    // Gives the pages 489 - 60 = 429 by 323 - 70 - 50 = 203 px. This leaves the bottom 50 px free
    // for OK and CANCLE at y 283.
    pages_->setGeometry(kPageLeft, kPageTop, kWidth - 2 * kPageLeft, kHeight - kPageTop - 50);
    for (QWidget* page : std::initializer_list<QWidget*>{volume_, ktv_, paths_, about_, publish_})
        pages_->addWidget(page);
    ok_->setObjectName(QStringLiteral("settings_ok"));
    cancel_->setObjectName(QStringLiteral("settings_cancel"));
    ok_->move(kWidth - 200, kHeight - 40);
    cancel_->move(kWidth - 110, kHeight - 40);
    connect(ok_, &CZButtonEx::clicked, this, &CSettingWnd::ok);
    connect(cancel_, &CZButtonEx::clicked, this, &CSettingWnd::cancel);
    // A new audio input on the volume page is passed on as a request to restart the microphone.
    connect(volume_, &CSettingVolWnd::input_changed, this, &CSettingWnd::mic_restart_requested);
    // The first tab starts checked, matching page_'s default and the stack's first page.
    page_buttons_[0]->set_check(true);
}

void CSettingWnd::reread() {
    volume_->reread();
    paths_->reread();
    publish_->reread();
    // cancel() restores this value.
    mode_at_opening_ = settings_.get(CIniKey::ktv_mode);
    ktv_->show_mode(mode_at_opening_);
}

void CSettingWnd::show_centred(QWidget* over) {
    if (over != nullptr) {
        const QPoint centre = over->mapToGlobal(over->rect().center());
        // Integer halves of the size. With over's centre at (600, 400), the window moves to (356,
        // 239).
        move(centre.x() - kWidth / 2, centre.y() - kHeight / 2);
    }
    show();
    raise();
}

void CSettingWnd::select(Page page) {
    for (int i = 0; i < kPages; ++i)
        page_buttons_[i]->set_check(i == static_cast<int>(page));
    // Returns only when both the remembered page and the stack already agree. Reselecting the
    // shown volume page therefore does not ask for the microphone again.
    if (page == page_ && pages_->currentIndex() == static_cast<int>(page))
        return;
    page_ = page;
    pages_->setCurrentIndex(static_cast<int>(page));
    if (page == Page::volume)
        emit mic_reopen_requested();
}

void CSettingWnd::show_ktv_mode(int mode) {
    ktv_->show_mode(mode);
}

void CSettingWnd::show_level(int level) {
    volume_->show_level(level);
}

void CSettingWnd::send_ktv_mode() {
    // Sends the stored setting, not the KTV page's unconfirmed mark.
    bridge_.send_ktv_mode_outside_guest_show(settings_.get(CIniKey::ktv_mode));
}

// Hiding the window: the stored KTV mode goes back to the service (the volume page ran KTV
// mode for its meter), and the microphone opened for the meter closes again without a camera.
void CSettingWnd::leave() {
    hide();
    send_ktv_mode();
    if (!camera_.is_open())
        camera_.close_voice();
}

void CSettingWnd::ok() {
    // Only a real change is stored and announced, so the main window's KTV button is left alone
    // otherwise.
    if (ktv_->marked_mode() != settings_.get(CIniKey::ktv_mode)) {
        settings_.set(CIniKey::ktv_mode, ktv_->marked_mode());
        emit ktv_chosen(true);
    }
    // Runs after storing, so leave() sends the newly stored mode.
    leave();
}

void CSettingWnd::cancel() {
    leave();
    // Restores and announces only when the stored mode differs from the one found at opening.
    if (settings_.get(CIniKey::ktv_mode) != mode_at_opening_) {
        settings_.set(CIniKey::ktv_mode, mode_at_opening_);
        emit ktv_chosen(true);
    }
    // Puts the KTV page back to the stored mode, so an unconfirmed mark is not shown next time.
    if (ktv_->marked_mode() != settings_.get(CIniKey::ktv_mode))
        ktv_->show_mode(settings_.get(CIniKey::ktv_mode));
}

void CSettingWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(30, 30, 34));
    painter.setPen(lumo_art::kLineLight);
    // The frame is inset by one pixel on the right and bottom so its edges are drawn inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawText(QRect(14, 4, 200, 22), Qt::AlignVCenter, QStringLiteral("设置"));
}
