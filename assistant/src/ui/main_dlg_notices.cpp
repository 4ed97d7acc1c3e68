// The service's notices on the UI thread, and the window states they lead to.
#include <QDateTime>

#include "app/trace.h"
#include "controls/z_button_ex.h"
#include "panels/opt_wnd.h"
#include "panels/setting_wnd.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/music_watchdog.h"
#include "ui/system_icon.h"
#include "ui/transport_bar.h"

namespace {
// Live states: role 0 (the window hides behind the tray), role 1 (show mode).
constexpr int kRoleTray = 0;
constexpr int kRoleShow = 1;
constexpr int kRoleShowAlso = 2;

bool show_role(int state) {
    return state == kRoleShow || state == kRoleShowAlso;
}
}  // namespace

void ClumoAssistantDlg::on_notice(const CServiceNotice& notice) {
    switch (notice.msg_id) {
        case LUMO_UI_LOGIN:
            return on_login();
        case LUMO_UI_LOGOUT:
            return on_logout();
        case LUMO_UI_SERVICE_RUN:
            settings_wnd_->reread();
            bridge_.send_ktv_mode(settings_.get(CIniKey::ktv_mode));
            return;
        case LUMO_UI_START_PLAY:
            return on_show_start();
        case LUMO_UI_STOP_PLAY:
            return on_show_end();
        case LUMO_UI_MUSIC_OVER:
            return on_music_over();
        case LUMO_UI_MUSIC_STEP:
            watchdog_->on_step();
            transport_->show_progress(notice.word(1), notice.word(0));
            emit music_step(notice.word(0), notice.word(1));
            return;
        case LUMO_UI_TONE_VAL:
            emit tone_level(notice.word(0));
            return;
        case LUMO_UI_PUBLISH_STATUS:
            emit publish_status(notice);
            return;
        default:
            return;
    }
}

void ClumoAssistantDlg::on_login() {
    emit file_preview_stop_requested();
    logged_in_ = true;
    reset_routine();
    tray_only(true);
    bridge_.set_live_state(CServiceBridge::kNoShow);
    show_state_ = CServiceBridge::kNoShow;
    emit official_backgrounds_requested();
    emit login_changed(true);
}

// The end of a show (also the first part of a logout): the window leaves the show's state.
void ClumoAssistantDlg::end_show_state() {
    const int live = bridge_.live_state();
    if (live == kRoleTray) {
        emit recording_stop_requested();
        emit official_backgrounds_requested();
        reset_routine();
        hide_with_tray(false);
    } else if (show_role(live)) {
        reset_routine();
        show_mode(false);
    }
    bridge_.set_live_state(CServiceBridge::kNoShow);
    show_state_ = CServiceBridge::kNoShow;
    emit show_state_changed(CServiceBridge::kNoShow);
}

void ClumoAssistantDlg::on_logout() {
    end_show_state();
    tray_only(false);
    logged_in_ = false;
    emit login_changed(false);
}

void ClumoAssistantDlg::on_show_end() {
    end_show_state();
}

// The bridge has stored the notice's role as the live state. The page asks to start again until
// camera and microphone are open, so the same start may come more than once: a repeat for the
// state the window is already in only makes sure the camera is open (a reset would close the
// camera the page has just started sending from).
void ClumoAssistantDlg::on_show_start() {
    const int role = bridge_.live_state();
    const int state = show_role(role) ? kRoleShow : role;
    if (state == show_state_ && camera_->is_open()) {
        bridge_.set_live_state(state);
        return;
    }
    show_state_ = state;
    if (role == kRoleTray) {
        reset_routine();
        hide_with_tray(true);
        bridge_.set_live_state(kRoleTray);
        emit recording_stop_requested();
        emit official_backgrounds_requested();
    } else if (show_role(role)) {
        reset_routine();
        show_mode(true);
        bridge_.set_live_state(kRoleShow);
    }
    emit show_state_changed(bridge_.live_state());
    if (!camera_->is_open())
        camera_->open();
}

void ClumoAssistantDlg::on_music_over() {
    watchdog_->disarm();
    lumo_trace("%s recv\n", QDateTime::currentDateTime()
                                .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                                .toUtf8()
                                .constData());
    if (!bridge_.music_playing()) {
        lumo_trace("LUMO_UI_MUSIC_OVER -- \n");
        return;
    }
    stop_music();
    emit music_over();
}

void ClumoAssistantDlg::hide_with_tray(bool set) {
    if (set) {
        hide();
        tray_->add();
    } else {
        tray_->remove();
        hide();
    }
}

void ClumoAssistantDlg::show_mode(bool set) {
    ktv_button_->setVisible(!set);
    options_->set_ar_box_visible(set);
    tab_button(Tab::music).setEnabled(!set);
    tab_button(Tab::effects).setEnabled(!set);
    hide();
    if (set)
        tray_->add();
    else
        tray_->remove();
}

void ClumoAssistantDlg::tray_only(bool set) {
    if (set) {
        tray_->remove();
        hide();
    } else {
        hide();
        tray_->add();
    }
}
