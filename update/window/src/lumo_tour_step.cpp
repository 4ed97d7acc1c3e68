/*
 * One page of the feature tour as a widget. It paints the picture that matches its number and
 * carries two round arrow buttons. The arrows emit navigate with that number and the direction,
 * and whoever is connected changes the page. The arrows sit at mid height, 12 px in from either
 * side, and are placed again on every resize. Enter and Escape stop here, so they never reach the
 * enclosing window.
 */
#include "lumo_tour_step.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kArrowSize = 40;

const char* const kArrowStyle =
    "QPushButton { border: none; border-radius: 20px; color: white; font: bold 20px;"
    " background: rgba(0, 0, 0, 70); }"
    "QPushButton:hover { background: rgba(0, 0, 0, 120); }";

// The arrows take no keyboard focus, so keys stay with the page or the window.
QPushButton* arrow(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(kArrowSize, kArrowSize);
    button->setStyleSheet(kArrowStyle);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

CStep::CStep(int number, QWidget* parent)
    : QWidget(parent),
      number_(number),
      back_(arrow(QStringLiteral("‹"), "back", this)),
      forward_(arrow(QStringLiteral("›"), "forward", this)) {
    setObjectName(QStringLiteral("step%1").arg(number));
    connect(back_, &QPushButton::clicked, this, [this] { emit navigate(number_, false); });
    connect(forward_, &QPushButton::clicked, this, [this] { emit navigate(number_, true); });
}

void CStep::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    lumo_paint_tour_picture(painter, rect(), number_);
}

void CStep::resizeEvent(QResizeEvent*) {
    const int y = (height() - kArrowSize) / 2;
    back_->move(12, y);
    forward_->move(width() - kArrowSize - 12, y);
}

// The window swallows the same keys through this function.
bool lumo_is_enter_or_escape(const QKeyEvent* event) {
    return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
           event->key() == Qt::Key_Enter;
}

void CStep::keyPressEvent(QKeyEvent* event) {
    if (lumo_is_enter_or_escape(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
