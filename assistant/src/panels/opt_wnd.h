// COptWnd: the video options panel, with its picture sub-panel COptWnd2D (camera list and
// switch, face thinning, colour balance, mirror, the background-replacement box) and an empty
// second page. UI thread.
#pragma once

#include <QFileSystemWatcher>
#include <QTimer>

#include "lumo_msg.h"
#include "ui/lumo_dlg.h"

class CServiceBridge;
class CIniConfig;
class CCameraSwitch;
class CBitmapSlider;
class CZButtonEx;
class QCheckBox;
class QComboBox;
class QStackedWidget;

// Colour balance as the service takes it: 0..255 slider values to -1..+1 (value * 2 / 255 - 1,
// in floating point).
double_rgb_t lumo_colour_balance(int red, int green, int blue);

class COptWnd2D : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kColourMiddle = 128;

    COptWnd2D(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
              QWidget* parent = nullptr);

    // Refills the camera list (names of every capture device) and selects the stored camera,
    // or the first when the stored one is past the end.
    void refill_cameras();
    // Sets the three colour sliders to 128 and sends them ("default").
    void reset_colours();
    void set_ar_box_visible(bool visible);

    QComboBox& camera_list() { return *cameras_; }
    QCheckBox& camera_box() { return *camera_box_; }
    QCheckBox& ar_box() { return *ar_box_; }
    QCheckBox& mirror_box() { return *mirror_; }
    CZButtonEx& volume_settings_button() { return *volume_settings_; }
    CZButtonEx& default_button() { return *default_; }
    CBitmapSlider& thinning() { return *thinning_; }
    CBitmapSlider& colour(int channel) { return *colours_[channel]; }

signals:
    void volume_settings_requested();
    // The background-replacement box was switched (the AR panel acts on it).
    void ar_switched(bool on);

private:
    void on_camera_state(bool open);
    void send_thinning();
    void send_colours();
    void on_mirror();
    // A labelled slider whose moves (while dragged and at release) call `send`.
    CBitmapSlider* make_slider(int maximum, int value, int top, const QString& label,
                               void (COptWnd2D::*send)());

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    CCameraSwitch& camera_;
    QComboBox* cameras_;
    QCheckBox* camera_box_;
    CZButtonEx* volume_settings_;
    QCheckBox* ar_box_;
    CBitmapSlider* thinning_ = nullptr;
    CBitmapSlider* colours_[3] = {};
    CZButtonEx* default_;
    QCheckBox* mirror_;
    QFileSystemWatcher devices_;
    QTimer refill_;
};

class COptWnd : public CLUMODlg {
    Q_OBJECT
public:
    COptWnd(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
            QWidget* parent = nullptr);

    COptWnd2D& picture() { return *picture_; }
    // Shows the selected sub-panel again (the main window's tab came back).
    void select_sub_panel();
    void set_ar_box_visible(bool visible) { picture_->set_ar_box_visible(visible); }

signals:
    void volume_settings_requested();

private:
    void select(int page);

    COptWnd2D* picture_;
    QStackedWidget* pages_;
    CZButtonEx* tabs_[2] = {};
    int page_ = 0;
};
