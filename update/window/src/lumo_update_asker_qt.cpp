/*
 * Asks the questions with QMessageBox. Each question is queued onto the thread this object lives
 * on, and the calling thread blocks until a shared pending_answer comes back. cancel runs on the
 * UI thread: it sets the flag that every path checks and rejects the open box. The waiting thread
 * sees the flag within 200 ms.
 */
#include "lumo_update_asker_qt.h"

#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// One answer handed from the UI thread to the waiting thread.
struct pending_answer {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool answer = false;
};

}  // namespace

CUpdateAsker::CUpdateAsker(int question_ms, QObject* parent)
    : QObject(parent), question_ms_(question_ms) {}

bool CUpdateAsker::on_ui_thread(std::function<bool()> ask) {
    // Shared so the queued lambda still has its pending_answer after the waiter has already given
    // up on a cancel.
    auto pending = std::make_shared<pending_answer>();
    QMetaObject::invokeMethod(
        this,
        [this, pending, ask] {
            const bool answer = !cancelled_ && ask();
            std::lock_guard<std::mutex> guard(pending->mutex);
            pending->answer = answer;
            pending->done = true;
            pending->ready.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(pending->mutex);
    // Waits in 200 ms slices because cancel never notifies the condition variable. After a cancel
    // the wait ends at the next slice, and the result is false even if the lambda runs later.
    while (!pending->done && !cancelled_)
        pending->ready.wait_for(lock, std::chrono::milliseconds(200));
    return pending->done && pending->answer;
}

bool CUpdateAsker::show_install_question() {
    for (;;) {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Lumo提示"),
            QStringLiteral("Lumo助手温馨提示:\nLumo助手有新版本,是否更新以享受极致视听效果"),
            QMessageBox::Yes | QMessageBox::No);
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        // timed_out tells a box closed by the timer from one answered No. Example with 100 ms: an
        // unanswered box closes after 100 ms and the loop shows a fresh one.
        bool timed_out = false;
        QTimer::singleShot(question_ms_, &box, [&] {
            timed_out = true;
            box.reject();
        });
        // open_box_ lets cancel reject the box while exec is still running.
        open_box_ = &box;
        ++questions_shown_;
        const int answer = box.exec();
        open_box_ = nullptr;
        if (cancelled_)
            return false;
        if (!timed_out)
            return answer == QMessageBox::Yes;
    }
}

bool CUpdateAsker::ask_install() {
    return on_ui_thread([this] { return show_install_question(); });
}

void CUpdateAsker::tell_damaged_package() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (cancelled_)
                return;
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lumo助手更新提示"),
                                        QStringLiteral("下载的安装包已损坏 请重新下载或者联系客服"),
                                        QMessageBox::Ok);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowFlag(Qt::WindowStaysOnTopHint);
            box->show();
        },
        Qt::QueuedConnection);
}

void CUpdateAsker::cancel() {
    cancelled_ = true;
    if (open_box_ != nullptr)
        open_box_->reject();
}
