// CRenderWnd: the 480 x 360 preview area. While pictures play it shows the newest one; while
// none plays it shows the placeholder picture with its camera button, which asks the main
// window to switch the camera on. UI thread.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "ui/lumo_dlg.h"

class CZButtonEx;

class CRenderWnd : public CLUMODlg {
    Q_OBJECT
public:
    explicit CRenderWnd(QWidget* parent = nullptr);

    // Playing hides the placeholder; stopping shows it again.
    void set_playing(bool playing);
    bool playing() const { return playing_; }
    // Copies one 480 x 360 BGR24 picture (rows top-down) into the frame image and redraws.
    void show_picture(const std::vector<uint8_t>& picture);
    // The frame image as last drawn.
    const QImage& frame() const { return frame_; }
    uint64_t pictures_shown() const { return pictures_shown_; }

signals:
    // The placeholder's camera button was pressed.
    void camera_toggle_requested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
    QPixmap placeholder_;
    CZButtonEx* camera_button_;
    bool playing_ = false;
    uint64_t pictures_shown_ = 0;
};
