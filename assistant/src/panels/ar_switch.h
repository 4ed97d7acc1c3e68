// CARSwitch: switching background replacement on and off from the AR box of the video options
// panel. On: the preparation dialog (CTip) first; "X" unchecks the box and sends nothing; after
// the countdown the service starts replacement, the presenter is put in the middle, the
// background sub-panel opens and the chosen background is sent again. A start the service
// refuses says "开启AR失败" and leaves the box checked. Off: the service stops it ("关闭AR失败"
// when it refuses); with the camera closed there is nothing to stop.
//
// lumo_add_ar_panels builds the whole background-replacement part of the main window: the
// background sub-panel in the special-effects panel, this switch and the size and place control
// over the preview. UI thread.
#pragma once

#include <QObject>
#include <string>

class ClumoAssistantDlg;
class CARDlg;
class CARPos;

class CARSwitch : public QObject {
    Q_OBJECT
public:
    // tip_tick_ms: one step of the preparation countdown.
    CARSwitch(ClumoAssistantDlg& window, CARDlg& backgrounds, int tip_tick_ms = 1000);

    // The AR box was switched.
    void on_switched(bool on);
    bool is_on() const { return on_; }

private:
    void start();
    void stop();

    ClumoAssistantDlg& window_;
    CARDlg& backgrounds_;
    const int tip_tick_ms_;
    bool on_ = false;
};

struct CARPanels {
    CARDlg* backgrounds = nullptr;
    CARSwitch* ar_switch = nullptr;
    CARPos* position = nullptr;
};

// data_dir: the data folder (with "/"), home of the store "myar" and the folder "myardir/";
// empty disables the store.
CARPanels lumo_add_ar_panels(ClumoAssistantDlg& window, const std::string& data_dir,
                             int tip_tick_ms = 1000);
