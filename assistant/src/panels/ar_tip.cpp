/*
 * Runs the modal preparation dialog. "开启AR" disables itself and starts a timer whose ticks count
 * down on the label; the dialog accepts itself once kSeconds ticks have been shown. The close
 * button rejects at any time.
 */
#include "panels/ar_tip.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "controls/z_button_ex.h"
#include "ui/art.h"
#include "ui/lumo_dlg.h"

namespace {
constexpr const char* kInstructions =
    "重要说明:\r\n\r\n 1.调整好摄像头视角(镜头中的场景画面确定满意,并锁定此视角)\r\n "
    "2.点击下面的\"开启AR\"按钮后人物离开摄像头视角并保证5秒之内不进入摄像头视角\r\n "
    "3.开启AR之后尽量保持摄像头不移动";
const QSize kSize(360, 240);
const QColor kFrame(200, 200, 200);
}  // namespace

CTip::CTip(QWidget* parent, int tick_ms)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      ok_(new CZButtonEx(this)),
      close_(new CZButtonEx(this)),
      text_(new QLabel(QString::fromUtf8(kInstructions).remove('\r'), this)),
      countdown_(new QLabel(this)) {
    setObjectName(QStringLiteral("ar_tip"));
    setWindowTitle(QStringLiteral("AR"));
    setFixedSize(kSize);
    setModal(true);
    text_->setWordWrap(true);
    text_->setGeometry(20, 30, kSize.width() - 40, 130);
    text_->setStyleSheet(QStringLiteral("color: rgb(60, 60, 60);"));
    countdown_->setGeometry(20, 166, kSize.width() - 40, 20);
    countdown_->setAlignment(Qt::AlignCenter);
    countdown_->setStyleSheet(QStringLiteral("color: rgb(236, 64, 122);"));
    ok_->set_images(lumo_art::button_face(lumo_art::Glyph::none, QStringLiteral("开启AR"),
                                          QSize(96, 30), false));
    ok_->move((kSize.width() - 96) / 2, 196);
    close_->set_images(
        lumo_art::button_face(lumo_art::Glyph::close, QString(), QSize(24, 24), false));
    close_->move(kSize.width() - 30, 6);
    timer_.setInterval(tick_ms);
    connect(&timer_, &QTimer::timeout, this, &CTip::tick);
    connect(ok_, &CZButtonEx::clicked, this, &CTip::start);
    connect(close_, &CZButtonEx::clicked, this, &QDialog::reject);
}

void CTip::start() {
    // Disabling the button keeps a second press from restarting the count.
    ok_->setEnabled(false);
    ticks_ = 0;
    timer_.start();
}

void CTip::tick() {
    ++ticks_;
    // Ticks 1 to 5 show 5 down to 1. Tick 6 hides the label, stops the timer and accepts, so the
    // dialog closes six intervals after the press, and the label stays empty during the first
    // interval.
    if (ticks_ <= kSeconds) {
        countdown_->setText(QStringLiteral("还剩下%1秒").arg(kSeconds + 1 - ticks_));
        return;
    }
    countdown_->hide();
    timer_.stop();
    accept();
}

void CTip::keyPressEvent(QKeyEvent* event) {
    // Keys that lumo_swallows_key claims never reach QDialog's default handling.
    if (!lumo_swallows_key(event))
        QDialog::keyPressEvent(event);
}

void CTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(245, 245, 245));
    painter.setPen(kFrame);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
