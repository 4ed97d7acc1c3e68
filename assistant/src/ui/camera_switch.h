// CCameraSwitch: switching the camera (with the microphone) on and off, the way every camera
// switch of the program does it (the camera button, the video options panel's box, the
// preview's placeholder button, the start of a show).
//
// On: all switches show "on"; preview on; camera open (stored camera, else the first); the
// camera-dependent controls come alive; tray icon; the KTV mode (forced to KTV during a show);
// the microphone with volumes and noise setting; the mirror; then opened(), on which the effect
// panels apply their stored state again. A microphone that cannot open closes the camera again
// and says "麦克风打开失败", so the program never sits with a camera but no voice.
// Off: all switches "off"; closing() (background replacement off, subtitle off); microphone
// closed; camera closed; preview off. Every failure shows its box and puts the switches back.
// The camera-open state of the whole program is is_open(). UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class CServiceBridge;
class CIniConfig;
class QAbstractButton;

class CCameraSwitch : public QObject {
    Q_OBJECT
public:
    CCameraSwitch(CServiceBridge& bridge, CIniConfig& settings, QObject* parent = nullptr);

    bool is_open() const { return open_; }
    // Opens camera and microphone. False when they could not both be opened (the camera is
    // then closed again).
    bool open();
    // Closes microphone and camera. False when either refused (the camera then stays open).
    bool close();
    // open() when closed, close() when open.
    void toggle();
    // The microphone alone (the settings window's reopen and restart): open sends the stored
    // volumes and noise setting after it. False when the service refused.
    bool open_voice();
    bool close_voice();

    // A check-state control that mirrors the camera state (the camera-toggle registry).
    void register_control(QAbstractButton* control);
    // While a recorded file plays in the preview the camera is not switched.
    void set_file_preview_active(bool active) { file_preview_ = active; }

    // The camera to open: the stored index, or the first camera when the stored one is gone.
    static int camera_index(int stored);

signals:
    // Pictures start (true) or stop (false): the preview follows.
    void preview_state(bool on);
    // The camera opened (true) or closed (false): the tray and the camera-dependent controls
    // follow.
    void camera_state(bool open);
    // Camera and microphone are open: panels send their stored effects again.
    void opened();
    // The camera is about to close: panels switch off what needs the camera.
    void closing();

private:
    void show_all(bool on);
    void send_voice_settings();
    void close_camera_only();

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    std::vector<QPointer<QAbstractButton>> controls_;
    bool open_ = false;
    bool file_preview_ = false;
};
