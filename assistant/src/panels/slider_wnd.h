// CsliderWnd: a volume pop-up. A vertical slider 0..100 (100 at the top) with the value as
// text; it belongs to one button of the main window, opens just above it, left-aligned with it,
// and hides itself when it loses activation. Every move reports the volume. UI thread.
#pragma once

#include <QLabel>

#include "ui/lumo_dlg.h"

class QSlider;

class CsliderWnd : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 150;

    CsliderWnd(QWidget& button, int volume, QWidget* parent = nullptr);

    // Shows the pop-up above its button.
    void pop_up();
    int volume() const;
    // Moves the slider as the presenter would (the volume is reported).
    void move_to(int volume);
    QWidget& button() { return button_; }

signals:
    void volume_changed(int volume);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget& button_;
    QSlider* slider_;
    QLabel* text_;
};
