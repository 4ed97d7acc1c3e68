// CsliderWnd: a volume pop-up. A vertical drawn slider 0..100 (100 at the top: the volume is
// 100 - the slider's position) with the value as text; it belongs to one button of the main
// window, opens just above it, left-aligned with it, and hides itself when it loses
// activation. Both slider notifications (while dragging and at release or a key) report the
// volume, so it follows the drag. UI thread.
#pragma once

#include <QLabel>

#include "ui/lumo_dlg.h"

class CBitmapSlider;

class CsliderWnd : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 150;

    CsliderWnd(QWidget& button, int volume, QWidget* parent = nullptr);

    // Shows the pop-up above its button.
    void pop_up();
    int volume() const;
    // Moves the slider to a volume and reports it, as a key on the slider would.
    void move_to(int volume);
    QWidget& button() { return button_; }
    CBitmapSlider& slider() { return *slider_; }
    QString text() const { return text_->text(); }

signals:
    void volume_changed(int volume);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void on_position(int pos);

    QWidget& button_;
    CBitmapSlider* slider_;
    QLabel* text_;
};
