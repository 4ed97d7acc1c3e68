// CCameraSwitch: switching the camera (with the microphone) on and off, the way the camera
// button and the preview's placeholder button do it. Opening sends the camera, the stored
// volumes, the noise setting and the mirror to the service; every failure shows its box.
// The camera-open state of the whole program is is_open(). UI thread.
#pragma once

#include <QObject>

class CServiceBridge;
class CIniConfig;

class CCameraSwitch : public QObject {
    Q_OBJECT
public:
    CCameraSwitch(CServiceBridge& bridge, CIniConfig& settings, QObject* parent = nullptr);

    bool is_open() const { return open_; }
    // Opens camera and microphone. False when the camera could not be opened (a microphone
    // that fails leaves the camera open and shows "麦克风打开失败").
    bool open();
    // Closes microphone and camera. False when either refused (the camera then stays open).
    bool close();
    // open() when closed, close() when open.
    void toggle();

    // The camera to open: the stored index, or the first camera when the stored one is gone.
    static int camera_index(int stored);

signals:
    // Pictures start (true) or stop (false): the preview follows.
    void preview_state(bool on);
    // The camera opened (true) or closed (false): every camera switch and the tray follow.
    void camera_state(bool open);

private:
    void send_voice_settings();

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    bool open_ = false;
};
