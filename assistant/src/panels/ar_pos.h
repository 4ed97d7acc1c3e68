// CARPos: the small half-transparent control over the preview that sets the size and the place
// of the presenter while background replacement is on: "+" makes him smaller and "-" larger in
// steps of 0.5 within -5..5 (the slider follows one step per press, and dragging the slider sets
// the value), and a click into the place map moves him there (scaled to the 480 x 360 picture).
// The main window shows it only while the pointer is over the preview (CARPosHover). UI thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QTimer>
#include <functional>

#include "ui/lumo_dlg.h"

class CServiceBridge;
class CBitmapSlider;
class CZButtonEx;
class QLabel;

// The scale value and the slider that shows it.
struct CARScale {
    static constexpr float kStep = 0.5f;
    static constexpr float kLimit = 5.0f;
    static constexpr int kSliderMax = 20;

    float value = 0.0f;
    int slider = kSliderMax / 2;

    // "+": smaller, while above -5; false when nothing changed.
    bool plus();
    // "-": larger, while below 5.
    bool minus();
    // The slider was dragged to pos (0 at the top): value = (20 - pos) / 2 - 5.
    void from_slider(int pos);
};

// Where a click at `click` inside the place map `inner` puts the presenter in the picture
// (integer arithmetic, 0..480 and 0..360).
QPoint lumo_ar_place(QPoint click, QRect inner);

class CARPos : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kWidth = 130;
    static constexpr int kHeight = 248;

    CARPos(CServiceBridge& bridge, QWidget* parent = nullptr);

    // The place map inside the control.
    static QRect inner_rect() { return QRect(15, 160, kWidth - 15 - 16, kHeight - 160 - 14); }
    const CARScale& scale() const { return scale_; }
    QPoint marker() const;
    CZButtonEx& plus_button() { return *plus_; }
    CZButtonEx& minus_button() { return *minus_; }
    CBitmapSlider& slider() { return *slider_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void send_scale();

    CServiceBridge& bridge_;
    CZButtonEx* plus_;
    CZButtonEx* minus_;
    CBitmapSlider* slider_;
    QLabel* marker_;
    CARScale scale_;
};

// Shows the control at the bottom-right corner inside `preview` while `wanted` holds and the
// pointer lies inside the preview (less one pixel at each side); checked every 100 ms.
class CARPosHover : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckMs = 100;

    CARPosHover(CARPos& control, QWidget& preview, std::function<bool()> wanted);
    // One check now (the timer calls it).
    void check();

private:
    CARPos& control_;
    QWidget& preview_;
    std::function<bool()> wanted_;
    QTimer timer_;
};
