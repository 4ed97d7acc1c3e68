#include "ui/main_dlg.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

#include "app/trace.h"
#include "controls/z_button_ex.h"
#include "settings/ini_config.h"
#include "ui/art.h"
#include "ui/camera_switch.h"
#include "ui/notifier.h"
#include "ui/render_wnd.h"
#include "ui/system_icon.h"

namespace {

constexpr int kTabCount = 4;
constexpr int kTabWidth = 72;
constexpr int kTabHeight = 34;
constexpr int kCornerRadius = 10;
const char* const kTabCaptions[kTabCount] = {"视频", "音乐", "录像", "特效"};

int tab_slot(ClumoAssistantDlg::Tab tab) {
    return static_cast<int>(tab) - static_cast<int>(ClumoAssistantDlg::Tab::options);
}

CZButtonEx* face_button(QWidget* parent, lumo_art::Glyph glyph, const QString& caption, QSize size,
                        bool two_state) {
    auto* button = new CZButtonEx(parent);
    button->set_images(lumo_art::button_face(glyph, caption, size, false),
                       two_state ? lumo_art::button_face(glyph, caption, size, true) : QPixmap());
    button->setToolTip(caption);
    return button;
}

}  // namespace

ClumoAssistantDlg::ClumoAssistantDlg(CServiceBridge& bridge, CIniConfig& settings, QWidget* parent)
    : CLUMODlg(parent, Qt::Window | Qt::FramelessWindowHint),
      bridge_(bridge),
      settings_(settings),
      preview_(new CRenderWnd(this)),
      tray_(new CSystemIcon(this)),
      camera_(new CCameraSwitch(bridge, settings, this)) {
    setObjectName(QStringLiteral("lumo_main_window"));
    setWindowTitle(QString::fromUtf8(LUMO_DISPLAY_NAME));
    setWindowIcon(lumo_art::app_icon());
    setFixedSize(kWidth, kHeight);
    build_banner();
    preview_->move(0, kBannerHeight + 1);
    build_button_row();
    build_panel_area();

    connect(preview_, &CRenderWnd::camera_toggle_requested, camera_, &CCameraSwitch::toggle);
    connect(camera_, &CCameraSwitch::preview_state, this, &ClumoAssistantDlg::set_preview_state);
    connect(camera_, &CCameraSwitch::camera_state, this, &ClumoAssistantDlg::on_camera_state);
    connect(tray_, &CSystemIcon::open_requested, this, &ClumoAssistantDlg::restore);
    connect(tray_, &CSystemIcon::exit_requested, this, &ClumoAssistantDlg::request_exit);
    connect(&bridge_, &CServiceBridge::notice_arrived, this, &ClumoAssistantDlg::on_notice);
    connect(&bridge_, &CServiceBridge::frame_ready, this, &ClumoAssistantDlg::on_frame_ready);
    tray_->add();
    bridge_.set_attached(true);
}

ClumoAssistantDlg::~ClumoAssistantDlg() {
    bridge_.set_attached(false);
    bridge_.set_preview_playing(false);
    tray_->remove();
}

void ClumoAssistantDlg::build_banner() {
    banner_ = lumo_art::top_banner(QSize(kWidth, kBannerHeight)).toImage();
    auto* hide = face_button(this, lumo_art::Glyph::minimise, QString(), QSize(28, 28), false);
    hide->setObjectName(QStringLiteral("hide_button"));
    hide->setToolTip(QStringLiteral("最小化到托盘"));
    hide->move(kWidth - 2 * 32, (kBannerHeight - 28) / 2);
    connect(hide, &CZButtonEx::clicked, this, &QWidget::hide);
    auto* close = face_button(this, lumo_art::Glyph::close, QString(), QSize(28, 28), false);
    close->setObjectName(QStringLiteral("close_button"));
    close->setToolTip(QStringLiteral("隐藏窗口"));
    close->move(kWidth - 32, (kBannerHeight - 28) / 2);
    connect(close, &CZButtonEx::clicked, this, &QWidget::hide);
}

void ClumoAssistantDlg::build_button_row() {
    auto* row = new QWidget(this);
    row->setGeometry(0, kBannerHeight + 398, CServiceBridge::kPictureWidth,
                     kHeight - 53 - (kBannerHeight + 398));
    button_row_ = new QHBoxLayout(row);
    button_row_->setContentsMargins(10, 4, 10, 4);
    button_row_->setSpacing(6);
    camera_button_ =
        face_button(row, lumo_art::Glyph::camera, QStringLiteral("摄像头"), QSize(64, 48), true);
    camera_button_->setObjectName(QStringLiteral("camera_button"));
    connect(camera_button_, &CZButtonEx::clicked, this, [this] {
        // The button shows the state the camera ends in, not the click.
        camera_->toggle();
        camera_button_->set_check(camera_->is_open());
    });
    button_row_->addWidget(camera_button_);
    button_row_->addStretch(1);
}

void ClumoAssistantDlg::build_panel_area() {
    const int left = CServiceBridge::kPictureWidth + 1;
    const int top = kBannerHeight + 1;
    for (int i = 0; i < kTabCount; ++i) {
        auto* tab = new CZButtonEx(this);
        const QString caption = QString::fromUtf8(kTabCaptions[i]);
        tab->set_images(lumo_art::tab_face(caption, QSize(kTabWidth, kTabHeight), false),
                        lumo_art::tab_face(caption, QSize(kTabWidth, kTabHeight), true));
        tab->setObjectName(QStringLiteral("tab_%1").arg(static_cast<int>(Tab::options) + i));
        tab->move(kWidth - (kTabCount - i) * kTabWidth, top);
        connect(tab, &CZButtonEx::clicked, this,
                [this, i] { select_tab(static_cast<Tab>(static_cast<int>(Tab::options) + i)); });
        tabs_[i] = tab;
    }
    panels_ = new QStackedWidget(this);
    panels_->setGeometry(left, top + kTabHeight, kPanelWidth,
                         kHeight - kBottomBannerHeight - 1 - (top + kTabHeight));
    for (int i = 0; i < kTabCount; ++i)
        panels_->addWidget(new CLUMODlg(panels_));
    select_tab(Tab::options);
}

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

void ClumoAssistantDlg::select_tab(Tab tab) {
    for (int i = 0; i < kTabCount; ++i)
        tabs_[i]->set_check(i == tab_slot(tab));
    current_tab_ = tab;
    panels_->setCurrentIndex(tab_slot(tab));
}

void ClumoAssistantDlg::set_preview_state(bool on) {
    bridge_.set_preview_playing(on);
    preview_->set_playing(on);
}

void ClumoAssistantDlg::restore() {
    showNormal();
    raise();
    activateWindow();
}

void ClumoAssistantDlg::reset_routine() {
    select_tab(Tab::options);
    if (camera_->is_open())
        camera_->close();
}

void ClumoAssistantDlg::request_exit() {
    if (!lumo_confirm(QStringLiteral("您确定要离开吗, 亲?"), this))
        return;
    end_now();
}

void ClumoAssistantDlg::end_now() {
    reset_routine();
    emit ended();
}

void ClumoAssistantDlg::on_camera_state(bool open) {
    tray_->set_camera_open(open);
    camera_button_->set_check(open);
}

void ClumoAssistantDlg::on_frame_ready() {
    if (bridge_.take_frame(picture_) && preview_->playing())
        preview_->show_picture(picture_);
}

void ClumoAssistantDlg::on_notice(const CServiceNotice& notice) {
    switch (notice.msg_id) {
        case LUMO_UI_LOGIN:
            emit login_changed(true);
            break;
        case LUMO_UI_LOGOUT:
            emit login_changed(false);
            break;
        case LUMO_UI_SERVICE_RUN:
            bridge_.send_record(LUMO_UI_KTV_MODE,
                                lumo_int_record{settings_.get(CIniKey::ktv_mode) == 1 ? 1 : 0});
            break;
        case LUMO_UI_START_PLAY:
            emit show_state_changed(bridge_.live_state());
            if (!camera_->is_open())
                camera_->open();
            break;
        case LUMO_UI_STOP_PLAY:
            bridge_.set_live_state(CServiceBridge::kNoShow);
            emit show_state_changed(CServiceBridge::kNoShow);
            break;
        case LUMO_UI_MUSIC_OVER:
            emit music_over();
            break;
        case LUMO_UI_MUSIC_STEP:
            emit music_step(notice.word(0), notice.word(1));
            break;
        case LUMO_UI_TONE_VAL:
            emit tone_level(notice.word(0));
            break;
        default:
            break;
    }
}

void ClumoAssistantDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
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
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    CLUMODlg::resizeEvent(event);
}
