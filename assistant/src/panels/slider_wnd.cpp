/*
 * Builds the volume pop-up. The slider runs 0..100 with position 0 at the top, so the volume is
 * 100 minus the position. Both slider notifications go to on_position, which updates the text and
 * emits the volume.
 */
#include "panels/slider_wnd.h"

#include <QPainter>

#include "controls/bitmap_slider.h"
#include "ui/art.h"

namespace {
constexpr int kTop = 100;
}  // namespace

CsliderWnd::CsliderWnd(QWidget& button, int volume, QWidget* parent)
    : CLUMODlg(parent, Qt::Popup | Qt::FramelessWindowHint),
      button_(button),
      slider_(new CBitmapSlider(Qt::Vertical, this)),
      text_(new QLabel(this)) {
    setObjectName(QStringLiteral("volume_popup_") + button.objectName());
    setFixedSize(kWidth, kHeight);
    slider_->set_range(0, kTop);
    slider_->set_thumb_size(QSize(14, 14));
    slider_->setGeometry(12, 8, 20, kHeight - 36);
    text_->setGeometry(0, kHeight - 26, kWidth, 20);
    text_->setAlignment(Qt::AlignCenter);
    text_->setStyleSheet(QStringLiteral("color: rgb(169,173,176);"));
    // Out-of-range volumes are clamped. For example, 130 shows 100 with the slider at position 0,
    // and 30 puts it at position 70.
    const int shown = std::clamp(volume, 0, kTop);
    slider_->set_pos(kTop - shown);
    text_->setText(QString::number(shown));
    connect(slider_, &CBitmapSlider::moving, this, &CsliderWnd::on_position);
    connect(slider_, &CBitmapSlider::moved, this, &CsliderWnd::on_position);
}

void CsliderWnd::on_position(int pos) {
    text_->setText(QString::number(kTop - pos));
    emit volume_changed(kTop - pos);
}

void CsliderWnd::pop_up() {
    const QPoint corner = button_.mapToGlobal(QPoint(0, 0));
    // The pop-up's bottom edge meets the button's top-left corner.
    move(corner.x(), corner.y() - height());
    show();
    raise();
}

int CsliderWnd::volume() const {
    return kTop - slider_->pos();
}

void CsliderWnd::move_to(int volume) {
    slider_->set_pos(kTop - volume);
    // Reports the position read back from the slider rather than the argument.
    on_position(slider_->pos());
}

void CsliderWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(36, 36, 40));
    painter.setPen(lumo_art::kLineLight);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
