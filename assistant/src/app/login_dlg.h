// CLoginDlg: the modal wait for the updater's version check at start-up.
//
// The dialog is the window "lumo_check_update" of the program-to-program message channel. On
// start it asks the updater for a check at once (releases "Global\lumo_update"). The updater
// then posts message 2024: wParam 2 when the check ended without an installation (start-up
// goes on 1.5 s later), wParam 1 when the update failed (the text says so, and the program
// ends 3 s later), wParam 0 with the download progress in percent in lParam. Escape and Enter
// change nothing. When the updater stays silent for `silence_limit_ms` the wait ends by itself
// and start-up goes on. UI thread.
#pragma once

#include <QDialog>
#include <QTimer>

#include "lumo_window_msg.h"

class QLabel;
class QProgressBar;

enum class CUpdateWait { go_on, end_program, no_answer };

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "lumo_check_update";
    // The time limit of the program: 90 s without a message from the updater.
    static constexpr int kSilenceLimitMs = 90000;

    explicit CLoginDlg(int silence_limit_ms = kSilenceLimitMs, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Shows the dialog and waits for the updater's answer.
    CUpdateWait wait();

    QString text() const;
    int progress() const;
    bool window_created() const { return window_.is_created(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void on_update_message(uint64_t wparam, int64_t lparam);
    void finish(CUpdateWait result);

    QLabel* text_;
    QProgressBar* bar_;
    QTimer silence_;
    lumo_msg_window window_;
    bool progress_seen_ = false;
    bool finishing_ = false;
    CUpdateWait result_ = CUpdateWait::no_answer;
};
