/*
 * Shows a modal progress dialog while the updater checks the version. The constructor creates the
 * message window, whose handler queues each check-update message onto the dialog's thread, and
 * asks the updater for a check. wait() then runs a local loop until finish() closes the dialog.
 * Each message restarts the silence timer, so the wait ends by itself only after a full silent
 * interval. After a failed or done message, finishing_ makes later messages be ignored while the
 * delayed finish is pending.
 */
#include "app/login_dlg.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/trace.h"
#include "lumo_named_object.h"
#include "ui/art.h"
#include "ui/lumo_dlg.h"

namespace {

constexpr int kFailedEndMs = 3000;
constexpr int kGoOnMs = 1500;
constexpr uint64_t kUpdateFailed = 1;
constexpr uint64_t kCheckDone = 2;

// Asks the updater for a version check now.
void request_check() {
    lumo_named_semaphore request;
    // When the semaphore cannot be opened, nothing is requested, and the wait relies on the
    // updater's own messages or the silence timer.
    if (lumo_open_ok(request.open_or_create("Global\\lumo_update", 0, 1)))
        request.release();
}

}  // namespace

CLoginDlg::CLoginDlg(int silence_limit_ms, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      text_(new QLabel(QStringLiteral("正在检查版本信息..."), this)),
      bar_(new QProgressBar(this)) {
    setWindowTitle(QString::fromUtf8(kWindowName));
    setWindowIcon(lumo_art::app_icon());
    setModal(true);
    setFixedSize(360, 110);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    text_->setStyleSheet(QStringLiteral("color: rgb(169, 173, 176); background: transparent;"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    silence_.setSingleShot(true);
    silence_.setInterval(silence_limit_ms);
    connect(&silence_, &QTimer::timeout, this, [this] {
        lumo_trace("update wait: no answer from the updater in %d ms, starting\n",
                   silence_.interval());
        finish(CUpdateWait::no_answer);
    });
    const int created =
        window_.create(kWindowName, [this](uint32_t msg, uint64_t wparam, int64_t lparam) {
            if (msg != LUMO_WM_CHECK_UPDATE)
                return;
            QMetaObject::invokeMethod(
                this, [this, wparam, lparam] { on_update_message(wparam, lparam); },
                Qt::QueuedConnection);
        });
    if (created != 0)
        lumo_trace("update wait: cannot create the window %s\n", kWindowName);
    // The check is requested only after the window is created, so the updater's answer has a
    // window to reach.
    request_check();
}

CLoginDlg::~CLoginDlg() {
    // No handler runs after this, so no call is queued for a deleted dialog.
    window_.destroy();
}

QString CLoginDlg::text() const {
    return text_->text();
}

int CLoginDlg::progress() const {
    return bar_->value();
}

CUpdateWait CLoginDlg::wait() {
    QEventLoop loop;
    // finish() calls done(), which emits finished and ends this loop.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    silence_.start();
    show();
    // Hiding (at 100 %) does not end the wait; only the updater's answer or silence does.
    loop.exec();
    hide();
    return result_;
}

void CLoginDlg::on_update_message(uint64_t wparam, int64_t lparam) {
    if (finishing_)
        return;
    // Any update message, even one with an unknown wParam, restarts the silence limit.
    silence_.start();
    if (wparam == kUpdateFailed) {
        text_->setText(QStringLiteral("更新失败 请稍后重试"));
        finishing_ = true;
        QTimer::singleShot(kFailedEndMs, this, [this] { finish(CUpdateWait::end_program); });
        return;
    }
    if (wparam == kCheckDone) {
        finishing_ = true;
        QTimer::singleShot(kGoOnMs, this, [this] { finish(CUpdateWait::go_on); });
        return;
    }
    // Progress is clamped to 0..100: an lParam of 150 shows 100, and -5 shows 0.
    bar_->setValue(static_cast<int>(std::clamp<int64_t>(lparam, 0, 100)));
    if (!progress_seen_) {
        progress_seen_ = true;
        text_->setText(QStringLiteral("正在更新...."));
    }
    // Only an lParam of exactly 100 hides the dialog; an lParam of 150 fills the bar but leaves
    // the dialog shown.
    if (lparam == 100)
        hide();
}

void CLoginDlg::finish(CUpdateWait result) {
    // The timer is stopped so that a silence timeout cannot call finish a second time with
    // no_answer after a delayed result.
    silence_.stop();
    result_ = result;
    // The dialog code is Rejected for end_program and Accepted otherwise; wait() returns result_,
    // not this code.
    done(result == CUpdateWait::end_program ? QDialog::Rejected : QDialog::Accepted);
}

void CLoginDlg::keyPressEvent(QKeyEvent* event) {
    if (lumo_swallows_key(event))
        return;
    QDialog::keyPressEvent(event);
}

void CLoginDlg::closeEvent(QCloseEvent* event) {
    // Closing is refused, so the dialog ends only through finish().
    event->ignore();
}

void CLoginDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), lumo_art::kBackground);
    painter.setPen(QColor(60, 60, 64));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
