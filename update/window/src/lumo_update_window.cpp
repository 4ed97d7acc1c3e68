/*
 * Builds the fixed 720 × 500 tour window. A 44 px top band holds the title and two buttons that
 * hide the window. The seven CStep pages are stacked in the 400 px between the bands, with one
 * visible at a time. A 56 px bottom band holds one checkable tab per page. Tabs and page arrows
 * both end in show_page, which keeps current_, the visible page and the checked tab in step.
 */
#include "lumo_update_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>

#include "lumo_tour_step.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 500;
constexpr int kTopBand = 44;
constexpr int kBottomBand = 56;
constexpr int kCornerDiameter = 10;

const char* const kTabStyle =
    "QPushButton { border: none; border-radius: 6px; background: #d9dde6; }"
    "QPushButton:checked { background: #ff5a7a; }";
const char* const kBandButtonStyle =
    "QPushButton { border: none; color: white; font: bold 16px; background: transparent; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 60); }";

QPushButton* band_button(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(kTopBand - 8, kTopBand - 8);
    button->setStyleSheet(kBandButtonStyle);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

ClumoUpdateDlg::ClumoUpdateDlg(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Lumo助手"));
    setFixedSize(kWidth, kHeight);
    minimize_ = band_button(QStringLiteral("—"), "minimize", this);
    close_ = band_button(QStringLiteral("✕"), "close", this);
    // Band buttons are 36 px squares, 4 px from the top. Minimise starts at x 640 and close at x
    // 680, which ends 4 px before the right edge.
    minimize_->move(kWidth - 2 * (kTopBand - 4), 4);
    close_->move(kWidth - (kTopBand - 4), 4);
    connect(minimize_, &QPushButton::clicked, this, &QWidget::hide);
    connect(close_, &QPushButton::clicked, this, &QWidget::hide);
    const QRect page_area(0, kTopBand, kWidth, kHeight - kTopBand - kBottomBand);
    const int tab_width = 28, tab_gap = 14;
    // Centres the row of tabs: (720 - 7·28 - 6·14) / 2 = 220, so tab n starts at x 220 + 42(n -
    // 1). A y of 466 with a height of 12 puts each tab's middle at y 472, the middle of the bottom
    // band.
    const int tabs_left = (kWidth - kPages * tab_width - (kPages - 1) * tab_gap) / 2;
    for (int n = 1; n <= kPages; ++n) {
        auto* step = new CStep(n, this);
        step->setGeometry(page_area);
        step->setVisible(n == 1);
        connect(step, &CStep::navigate, this, &ClumoUpdateDlg::on_navigate);
        pages_[n - 1] = step;
        auto* tab = new QPushButton(this);
        tab->setCheckable(true);
        tab->setChecked(n == 1);
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setStyleSheet(kTabStyle);
        tab->setGeometry(tabs_left + (n - 1) * (tab_width + tab_gap), kHeight - kBottomBand / 2 - 6,
                         tab_width, 12);
        connect(tab, &QPushButton::clicked, this, [this, n] { show_page(n); });
        tabs_[n - 1] = tab;
    }
}

void ClumoUpdateDlg::show_page(int number) {
    // Relies on current_ naming the visible page: that page is hidden and its tab unchecked before
    // the new ones are shown and checked.
    pages_[current_ - 1]->hide();
    tabs_[current_ - 1]->setChecked(false);
    current_ = number;
    pages_[current_ - 1]->show();
    tabs_[current_ - 1]->setChecked(true);
}

void ClumoUpdateDlg::on_navigate(int number, bool forward) {
    if (number < 1 || number > kPages)
        return;
    // current_ is set to the asking page first, so show_page hides that page. Forward from 7: 7 %
    // 7 + 1 = 1. Back from 1: (1 + 5) % 7 + 1 = 7. Back from 3: 2.
    current_ = number;
    const int next = forward ? number % kPages + 1 : (number + kPages - 2) % kPages + 1;
    show_page(next);
}

void ClumoUpdateDlg::reject() {
    // Does not call QDialog::reject, so no result is set and neither rejected nor finished is
    // emitted.
    hide();
}

void ClumoUpdateDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient top(0, 0, width(), 0);
    top.setColorAt(0, QColor(255, 90, 122));
    top.setColorAt(1, QColor(255, 150, 90));
    painter.fillRect(QRect(0, 0, width(), kTopBand), top);
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPixelSize(18);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(16, 0, width() / 2, kTopBand), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Lumo助手 · 新功能导览"));
    painter.fillRect(QRect(0, height() - kBottomBand, width(), kBottomBand), QColor(246, 247, 250));
}

void ClumoUpdateDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerDiameter / 2.0, kCornerDiameter / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void ClumoUpdateDlg::keyPressEvent(QKeyEvent* event) {
    if (lumo_is_enter_or_escape(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ClumoUpdateDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

void ClumoUpdateDlg::mousePressEvent(QMouseEvent* event) {
    // Keeps the press's offset from the frame's corner, and moving keeps that offset. A press at
    // (300, 20) dragged to (340, 50) moves the window by (40, 30).
    if (event->button() == Qt::LeftButton)
        drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void ClumoUpdateDlg::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - drag_offset_);
}
