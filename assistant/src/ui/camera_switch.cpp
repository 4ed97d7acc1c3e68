/*
 * Drives the camera and microphone through the service bridge and keeps every registered check
 * control, the stored settings and the listeners of its signals in step with one flag, open_.
 * open() turns the switches on first, then sends preview, camera, KTV mode, voice and mirror in
 * that order; close() sends voice before camera. A refused step reports with a box and turns the
 * switches back, but settings already written stay written. Record sends count a result below zero
 * as refusal, the plain camera close only -1.
 */
#include "ui/camera_switch.h"

#include <QAbstractButton>

#include "bridge/service_bridge.h"
#include "lumoVideo.h"
#include "settings/ini_config.h"
#include "ui/notifier.h"

CCameraSwitch::CCameraSwitch(CServiceBridge& bridge, CIniConfig& settings, QObject* parent)
    : QObject(parent), bridge_(bridge), settings_(settings) {}

// lumo_camera_list with a null buffer and zero length is used only for its return value, the
// camera count. Any stored index outside 0..count-1 gives 0: stored 3 with two cameras opens
// camera 0, and with no cameras every value gives 0.
int CCameraSwitch::camera_index(int stored) {
    const int count = lumo_camera_list(nullptr, 0);
    return stored >= 0 && stored < count ? stored : 0;
}

// The control takes the current state at once; controls_ holds QPointers, so a button destroyed
// later becomes null and show_all skips it.
void CCameraSwitch::register_control(QAbstractButton* control) {
    controls_.emplace_back(control);
    control->setChecked(open_);
}

// setChecked runs only on a real difference, while update() repaints every live control either
// way.
void CCameraSwitch::show_all(bool on) {
    for (const auto& control : controls_) {
        if (control.isNull())
            continue;
        if (control->isChecked() != on)
            control->setChecked(on);
        control->update();
    }
}

bool CCameraSwitch::open() {
    // The switches show "on" before anything is sent, so each early return below has to call
    // show_all(false).
    show_all(true);
    // While a file plays in the preview the request ends here, before anything reaches the
    // service.
    if (file_preview_) {
        lumo_notifier().show(nullptr, QStringLiteral("摄像头提示"),
                             QStringLiteral("亲,正在预览,若想进行摄像头操作,请先停止预览"),
                             CNotifyButtons::ok);
        show_all(false);
        return false;
    }
    // Preview starts before the camera request and is withdrawn with false when the service
    // refuses it.
    emit preview_state(true);
    const int camera = camera_index(settings_.get(CIniKey::camera));
    if (bridge_.send_record(LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{camera, -1}) < 0) {
        emit preview_state(false);
        lumo_notify(QStringLiteral("摄像头打开失败"));
        show_all(false);
        return false;
    }
    // The index is stored only once the service accepted it, so a fallback to 0 replaces a stale
    // stored index.
    settings_.set(CIniKey::camera, camera);
    open_ = true;
    emit camera_state(true);
    bridge_.send(LUMO_UI_RESERVED_102);
    // During a show (live_state neither 0 nor kNoShow) the stored mode is overwritten with KTV
    // before it is sent.
    const int live = bridge_.live_state();
    if (live != 0 && live != CServiceBridge::kNoShow)
        settings_.set(CIniKey::ktv_mode, CServiceBridge::kKtvMode);
    bridge_.send_ktv_mode(settings_.get(CIniKey::ktv_mode));
    // A microphone failure undoes the camera but not the KTV mode written above.
    if (!open_voice()) {
        close_camera_only();
        lumo_notify(QStringLiteral("麦克风打开失败"));
        return false;
    }
    // A stored flip of 0 sends the mirror record; any other value sends nothing.
    if (settings_.get(CIniKey::flip) == 0)
        bridge_.send_record(LUMO_UI_MIRROR_TURN_ROUND, lumo_int_record{0});
    emit opened();
    return true;
}

bool CCameraSwitch::open_voice() {
    // The first field is 0 here and 1 in close_voice; the second carries the stored audio_input
    // value.
    const tLUMO_UI_VOICE voice{0, settings_.get(CIniKey::audio_input)};
    if (bridge_.send_record(LUMO_UI_VOICE, voice) < 0)
        return false;
    send_voice_settings();
    return true;
}

bool CCameraSwitch::close_voice() {
    const tLUMO_UI_VOICE voice{1, settings_.get(CIniKey::audio_input)};
    return bridge_.send_record(LUMO_UI_VOICE, voice) >= 0;
}

// Volumes and noise reduction, sent whenever the microphone (re)opens.
void CCameraSwitch::send_voice_settings() {
    bridge_.send_record(
        LUMO_UI_MUSIC_VOLUME,
        lumo_int_record{CIniConfig::volume_for_service(settings_.get(CIniKey::music_volume))});
    bridge_.send_record(
        LUMO_UI_MIC_VOLUME,
        lumo_int_record{CIniConfig::volume_for_service(settings_.get(CIniKey::mic_volume))});
    // The service value is the inverse of the stored flag: denoise 1 sends 0, any other value
    // sends 1.
    bridge_.send_record(LUMO_UI_NOISE_REDUCTION,
                        lumo_int_record{settings_.get(CIniKey::denoise) == 1 ? 0 : 1});
}

// The camera opened but the microphone did not: the camera goes again.
void CCameraSwitch::close_camera_only() {
    // The microphone never opened, so only the camera is closed, and that close result is not
    // checked.
    show_all(false);
    bridge_.send(LUMO_UI_CAMERA_CLOSE);
    open_ = false;
    emit preview_state(false);
    emit camera_state(false);
}

bool CCameraSwitch::close() {
    // A refusal below puts the switches back on and leaves open_ true, so the program still counts
    // the camera as open.
    show_all(false);
    // closing() goes out before any close request, even when a close then fails.
    emit closing();
    if (!close_voice()) {
        lumo_notify(QStringLiteral("麦克风关闭失败"));
        show_all(true);
        return false;
    }
    if (bridge_.send(LUMO_UI_CAMERA_CLOSE) == -1) {
        lumo_notify(QStringLiteral("摄像头关闭失败"));
        show_all(true);
        return false;
    }
    open_ = false;
    emit preview_state(false);
    emit camera_state(false);
    return true;
}

// The results are not used; each failure has already shown its own box.
void CCameraSwitch::toggle() {
    if (open_)
        close();
    else
        open();
}
