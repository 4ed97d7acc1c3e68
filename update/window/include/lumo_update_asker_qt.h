// The version check's questions as message boxes on the UI thread. ask_install is called on
// the version-check thread: it hands the question to the UI thread and waits for the answer; the
// question closes itself after the question time (30 s) and comes back until it is answered.
// tell_damaged_package shows its box and returns at once.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "lumo_version_check.h"

class QMessageBox;

class CUpdateAsker : public QObject, public lumo_update_asker {
    Q_OBJECT

public:
    explicit CUpdateAsker(int question_ms = 30000, QObject* parent = nullptr);

    bool ask_install() override;
    void tell_damaged_package() override;
    // UI thread: closes an open box and answers every later question with No at once.
    void cancel();
    // How often the install question has been shown.
    int questions_shown() const { return questions_shown_; }

private:
    // Runs ask on the UI thread and waits for its answer; false once cancelled.
    bool on_ui_thread(std::function<bool()> ask);
    bool show_install_question();

    const int question_ms_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> questions_shown_{0};
    QMessageBox* open_box_ = nullptr;  // UI thread only
};
