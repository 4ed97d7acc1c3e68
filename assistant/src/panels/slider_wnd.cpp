#include "panels/slider_wnd.h"

#include <QPainter>
#include <QSlider>

#include "ui/art.h"

CsliderWnd::CsliderWnd(QWidget& button, int volume, QWidget* parent)
    : CLUMODlg(parent, Qt::Popup | Qt::FramelessWindowHint),
      button_(button),
      slider_(new QSlider(Qt::Vertical, this)),
      text_(new QLabel(this)) {
    setObjectName(QStringLiteral("volume_popup_") + button.objectName());
    setFixedSize(kWidth, kHeight);
    slider_->setRange(0, 100);
    slider_->setGeometry(12, 8, 20, kHeight - 36);
    text_->setGeometry(0, kHeight - 26, kWidth, 20);
    text_->setAlignment(Qt::AlignCenter);
    text_->setStyleSheet(QStringLiteral("color: rgb(169,173,176);"));
    const int shown = std::clamp(volume, 0, 100);
    slider_->setValue(shown);
    text_->setText(QString::number(shown));
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        text_->setText(QString::number(value));
        emit volume_changed(value);
    });
}

void CsliderWnd::pop_up() {
    const QPoint corner = button_.mapToGlobal(QPoint(0, 0));
    move(corner.x(), corner.y() - height());
    show();
    raise();
}

int CsliderWnd::volume() const {
    return slider_->value();
}

void CsliderWnd::move_to(int volume) {
    slider_->setValue(volume);
}

void CsliderWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(36, 36, 40));
    painter.setPen(lumo_art::kLineLight);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
