// CBeaSkin: the beauty sub-panel. A switch, "reset" and two sliders 0..100 % for whitening
// (stored 0..10) and smoothing (stored 0..14). Levels are stored always and sent only while
// the switch is on and the camera is open; while the switch is off "reset" and the sliders are
// disabled. UI thread.
#pragma once

#include <QLabel>

#include "ui/lumo_dlg.h"

class CServiceBridge;
class CIniConfig;
class CCameraSwitch;
class CBitmapSlider;
class CZButtonEx;

class CBeaSkin : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kWhiteLevels = 10;
    static constexpr int kSmoothLevels = 14;

    CBeaSkin(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
             QWidget* parent = nullptr);

    // The switch's command with its current state: stores it, sends it, sends both levels
    // when on, enables or disables the other controls.
    void apply_switch();
    // "reset": the service resets, both sliders go to 50 %, levels 5 and 7 are stored and sent.
    void reset();
    // A slider was released: store and send its level.
    void white_released();
    void smooth_released();

    CZButtonEx& switch_button() { return *switch_; }
    CZButtonEx& reset_button() { return *reset_; }
    CBitmapSlider& white_slider() { return *white_; }
    CBitmapSlider& smooth_slider() { return *smooth_; }
    QString white_text() const { return white_text_->text(); }
    QString smooth_text() const { return smooth_text_->text(); }

private:
    void send_level(uint32_t msg_id, int level);
    void show_percentages();
    void enable_controls(bool on);
    bool active() const;

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    CCameraSwitch& camera_;
    CZButtonEx* switch_;
    CZButtonEx* reset_;
    CBitmapSlider* white_;
    CBitmapSlider* smooth_;
    QLabel* white_text_;
    QLabel* smooth_text_;
};
