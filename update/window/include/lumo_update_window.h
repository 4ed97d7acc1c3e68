// The updater's window: a frameless picture window with a seven-page tour of the assistant's
// features. It is shown only when the updater is started with "--show-wnd" or "-L"; its buttons
// and closing only hide it, Enter and Escape never close it, and dragging anywhere moves it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <array>

class QPushButton;
class CStep;

class ClumoUpdateDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kPages = 7;

    explicit ClumoUpdateDlg(QWidget* parent = nullptr);

    // The page shown now, 1 to 7.
    int current_page() const { return current_; }
    CStep* page(int number) const { return pages_[number - 1]; }
    QPushButton* tab(int number) const { return tabs_[number - 1]; }
    // The two buttons of the top band (minimise and close): both hide the window.
    QPushButton* minimize_button() const { return minimize_; }
    QPushButton* close_button() const { return close_; }

    // Closing (Escape, the window manager) hides the window; the program goes on.
    void reject() override;

public slots:
    // Page `number` asks for the next (forward) or the previous page; the tour wraps around.
    void on_navigate(int number, bool forward);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void show_page(int number);

    std::array<CStep*, kPages> pages_{};
    std::array<QPushButton*, kPages> tabs_{};
    QPushButton* minimize_ = nullptr;
    QPushButton* close_ = nullptr;
    int current_ = 1;
    QPoint drag_offset_;
};
