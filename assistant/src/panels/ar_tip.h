// CTip: the preparation dialog of background replacement. It tells the presenter to fix the
// camera and leave the picture; "OK" starts a five-second countdown ("还剩下%d秒") after which
// the dialog closes accepted (the empty room is learnt then); "X" closes it rejected. UI thread.
#pragma once

#include <QDialog>
#include <QTimer>

class CZButtonEx;
class QLabel;

class CTip : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSeconds = 5;

    // tick_ms: the length of one countdown step (1000; tests use less).
    explicit CTip(QWidget* parent = nullptr, int tick_ms = 1000);

    CZButtonEx& ok_button() { return *ok_; }
    CZButtonEx& close_button() { return *close_; }
    QLabel& countdown() { return *countdown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void start();
    void tick();

    CZButtonEx* ok_;
    CZButtonEx* close_;
    QLabel* text_;
    QLabel* countdown_;
    QTimer timer_;
    int ticks_ = 0;
};
