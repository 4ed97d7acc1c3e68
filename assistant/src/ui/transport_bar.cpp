#include "ui/transport_bar.h"

#include <QPainter>
#include <QSlider>
#include <algorithm>
#include <cstdint>

#include "controls/z_button_ex.h"
#include "ui/art.h"

namespace {

constexpr int kButtonSize = 28;
constexpr int kSliderLeft = 70;
constexpr int kSliderRightMargin = 80;
constexpr int kSliderTop = 24;
constexpr int kSliderHeight = 8;

CZButtonEx* bar_button(QWidget* parent, lumo_art::Glyph glyph, const QString& tip) {
    auto* button = new CZButtonEx(parent);
    button->set_images(
        lumo_art::button_face(glyph, QString(), QSize(kButtonSize, kButtonSize), false));
    button->setToolTip(tip);
    return button;
}

}  // namespace

QString lumo_progress_text(int position_ms, int length_ms) {
    const int p = std::max(position_ms, 0) / 1000;
    const int n = std::max(length_ms, 0);
    return QString::asprintf("%02d:%02d/%02d:%02d", p / 60, p % 60, n / 60000, n / 1000 % 60);
}

int lumo_progress_position(int position_ms, int length_ms) {
    if (length_ms <= 0 || length_ms < position_ms || position_ms < 0)
        return 0;
    return static_cast<int>(static_cast<int64_t>(position_ms) * CTransportBar::kRange / length_ms);
}

CTransportBar::CTransportBar(QWidget* parent)
    : CLUMODlg(parent),
      stop_(bar_button(this, lumo_art::Glyph::stop, QStringLiteral("停止"))),
      pause_(bar_button(this, lumo_art::Glyph::pause, QStringLiteral("暂停"))),
      snapshot_(bar_button(this, lumo_art::Glyph::snapshot, QStringLiteral("拍照"))),
      slider_(new QSlider(Qt::Horizontal, this)),
      time_(new QLabel(QStringLiteral("00:00/00:00"), this)) {
    setFixedHeight(kHeight);
    stop_->setObjectName(QStringLiteral("transport_stop"));
    pause_->setObjectName(QStringLiteral("transport_pause"));
    snapshot_->setObjectName(QStringLiteral("transport_snapshot"));
    slider_->setObjectName(QStringLiteral("transport_slider"));
    slider_->setRange(0, kRange);
    slider_->setValue(0);
    time_->setObjectName(QStringLiteral("transport_time"));
    time_->setStyleSheet(QStringLiteral("color: rgb(169,173,176); font-size: 11px;"));
    connect(stop_, &CZButtonEx::clicked, this, &CTransportBar::stop_clicked);
    connect(pause_, &CZButtonEx::clicked, this, &CTransportBar::pause_clicked);
    connect(snapshot_, &CZButtonEx::clicked, this, &CTransportBar::snapshot_clicked);
    connect(slider_, &QSlider::sliderMoved, this, &CTransportBar::seek);
    set_file_controls(false);
}

void CTransportBar::set_file_controls(bool shown) {
    const int mid = (kHeight - kButtonSize) / 2;
    pause_->setVisible(shown);
    snapshot_->setVisible(shown);
    // The stop button sits at its narrow place without the pause button beside it.
    stop_->move(shown ? 36 : 20, mid);
    pause_->move(4, mid);
    const int width = this->width();
    snapshot_->move(width - 36, mid);
    slider_->setGeometry(kSliderLeft, kSliderTop - 8, width - kSliderRightMargin - kSliderLeft,
                         kSliderHeight + 12);
    time_->setGeometry(width - kSliderRightMargin + 4, 4, kSliderRightMargin - 8, 20);
}

void CTransportBar::show_progress(int position_ms, int length_ms) {
    slider_->setValue(lumo_progress_position(position_ms, length_ms));
    if (position_ms == 0)
        slider_->update();
    const int seconds = std::max(position_ms, 0) / 1000;
    if (seconds == shown_seconds_)
        return;
    shown_seconds_ = seconds;
    time_->setText(lumo_progress_text(position_ms, length_ms));
}

void CTransportBar::clear() {
    shown_seconds_ = -1;
    slider_->setValue(0);
    time_->setText(lumo_progress_text(0, 0));
}

int CTransportBar::position() const {
    return slider_->value();
}

void CTransportBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), lumo_art::kBackground);
}
