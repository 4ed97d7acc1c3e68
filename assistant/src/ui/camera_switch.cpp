#include "ui/camera_switch.h"

#include <vector>

#include "bridge/service_bridge.h"
#include "lumoVideo.h"
#include "settings/ini_config.h"
#include "ui/notifier.h"

namespace {

constexpr int kStudioMode = 1;
constexpr int kKtvMode = 2;

// The KTV record: 1 for studio mode, 0 for KTV mode.
lumo_int_record ktv_record(int mode) {
    return lumo_int_record{mode == kStudioMode ? 1 : 0};
}

}  // namespace

CCameraSwitch::CCameraSwitch(CServiceBridge& bridge, CIniConfig& settings, QObject* parent)
    : QObject(parent), bridge_(bridge), settings_(settings) {}

int CCameraSwitch::camera_index(int stored) {
    const int count = lumo_camera_list(nullptr, 0);
    return stored >= 0 && stored < count ? stored : 0;
}

bool CCameraSwitch::open() {
    emit preview_state(true);
    const int camera = camera_index(settings_.get(CIniKey::camera));
    if (bridge_.send_record(LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{camera, -1}) < 0) {
        emit preview_state(false);
        lumo_notify(QStringLiteral("摄像头打开失败"));
        return false;
    }
    settings_.set(CIniKey::camera, camera);
    open_ = true;
    emit camera_state(true);
    bridge_.send(LUMO_UI_RESERVED_102);
    const int live = bridge_.live_state();
    if (live != 0 && live != CServiceBridge::kNoShow)
        settings_.set(CIniKey::ktv_mode, kKtvMode);
    bridge_.send_record(LUMO_UI_KTV_MODE, ktv_record(settings_.get(CIniKey::ktv_mode)));
    const tLUMO_UI_VOICE voice{0, settings_.get(CIniKey::audio_input)};
    if (bridge_.send_record(LUMO_UI_VOICE, voice) < 0) {
        lumo_notify(QStringLiteral("麦克风打开失败"));
        return true;
    }
    send_voice_settings();
    if (settings_.get(CIniKey::flip) == 0)
        bridge_.send_record(LUMO_UI_MIRROR_TURN_ROUND, lumo_int_record{0});
    return true;
}

// Volumes and noise reduction, sent whenever the microphone (re)opens.
void CCameraSwitch::send_voice_settings() {
    bridge_.send_record(
        LUMO_UI_MUSIC_VOLUME,
        lumo_int_record{CIniConfig::volume_for_service(settings_.get(CIniKey::music_volume))});
    bridge_.send_record(
        LUMO_UI_MIC_VOLUME,
        lumo_int_record{CIniConfig::volume_for_service(settings_.get(CIniKey::mic_volume))});
    bridge_.send_record(LUMO_UI_NOISE_REDUCTION,
                        lumo_int_record{settings_.get(CIniKey::denoise) == 1 ? 0 : 1});
}

bool CCameraSwitch::close() {
    const tLUMO_UI_VOICE voice{1, settings_.get(CIniKey::audio_input)};
    if (bridge_.send_record(LUMO_UI_VOICE, voice) < 0) {
        lumo_notify(QStringLiteral("麦克风关闭失败"));
        return false;
    }
    if (bridge_.send(LUMO_UI_CAMERA_CLOSE) == -1) {
        lumo_notify(QStringLiteral("摄像头关闭失败"));
        return false;
    }
    open_ = false;
    emit preview_state(false);
    emit camera_state(false);
    return true;
}

void CCameraSwitch::toggle() {
    if (open_)
        close();
    else
        open();
}
