/*
 * Turns the video options' AR box into start and stop requests to the service, and builds the
 * background-replacement panels. on_switched calls start or stop; start runs the modal CTip first.
 * Both keep on_ and CARDlg's ar_on flag in step, and the hover condition and CARDlg's sending
 * depend on them.
 */
#include "panels/ar_switch.h"

#include <QCheckBox>
#include <QApplication>

#include "bridge/service_bridge.h"
#include "panels/ar_dlg.h"
#include "panels/ar_pos.h"
#include "panels/ar_tip.h"
#include "panels/opt_wnd.h"
#include "panels/slider_wnd.h"
#include "panels/spe_wnd.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/notifier.h"
#include "ui/render_wnd.h"

namespace {
constexpr int32_t kArStart = 0;
constexpr int32_t kArStop = 1;
}  // namespace

CARSwitch::CARSwitch(ClumoAssistantDlg& window, CARDlg& backgrounds, int tip_tick_ms)
    : QObject(&window), window_(window), backgrounds_(backgrounds), tip_tick_ms_(tip_tick_ms) {
    connect(&window_.options().picture(), &COptWnd2D::ar_switched, this, &CARSwitch::on_switched);
}

void CARSwitch::on_switched(bool on) {
    if (on)
        start();
    else
        stop();
}

void CARSwitch::start() {
    CTip tip(&window_, tip_tick_ms_);
    // exec blocks until the countdown ends or the dialog is rejected. On reject the box is
    // unchecked while on_ is still false, so a following stop sends nothing.
    if (tip.exec() != QDialog::Accepted) {
        window_.options().picture().ar_box().setChecked(false);
        return;
    }
    CServiceBridge& bridge = window_.bridge();
    // Any nonzero result counts as a refusal: on_ stays false and the box stays checked.
    if (bridge.send_record(LUMO_UI_CAMERA_CTL_AR, tLUMO_UI_CAMERA_CTL_AR{kArStart}) != 0) {
        lumo_notify(QStringLiteral("开启AR失败"), &window_);
        return;
    }
    on_ = true;
    // The flag must be set before send_selection, because CARDlg only sends choices while
    // background replacement is on.
    backgrounds_.set_ar_on(true);
    bridge.send_record(LUMO_UI_AR_POSITION,
                       tLUMO_UI_AR_POSITION{CServiceBridge::kPictureWidth / 2,
                                            CServiceBridge::kPictureHeight / 2});
    window_.select_tab(ClumoAssistantDlg::Tab::effects);
    window_.effects().select(CSpeWnd::Page::background);
    backgrounds_.send_selection();
}

void CARSwitch::stop() {
    // on_ and the panel flag are cleared in every case. A stop request goes out only after a
    // successful start and while the camera is open.
    const bool was_on = on_;
    on_ = false;
    backgrounds_.set_ar_on(false);
    if (!was_on || !window_.camera().is_open())
        return;
    if (window_.bridge().send_record(LUMO_UI_CAMERA_CTL_AR, tLUMO_UI_CAMERA_CTL_AR{kArStop}) != 0)
        lumo_notify(QStringLiteral("关闭AR失败"), &window_);
}

CARPanels lumo_add_ar_panels(ClumoAssistantDlg& window, const std::string& data_dir,
                             int tip_tick_ms) {
    CARPanels panels;
    panels.backgrounds =
        new CARDlg(window.bridge(), window.settings(), data_dir.empty() ? "" : data_dir + "myar",
                   data_dir.empty() ? "" : data_dir + "myardir/");
    CSpeWnd& effects = window.effects();
    effects.set_background_page(panels.backgrounds);
    QObject::connect(&effects, &CSpeWnd::backgrounds_added, panels.backgrounds,
                     &CARDlg::add_backgrounds);
    QObject::connect(&effects, &CSpeWnd::resources_read, panels.backgrounds,
                     &CARDlg::on_resources_read);
    QObject::connect(&window, &ClumoAssistantDlg::official_backgrounds_requested,
                     panels.backgrounds, &CARDlg::show_official);
    panels.ar_switch = new CARSwitch(window, *panels.backgrounds, tip_tick_ms);
    panels.position = new CARPos(window.bridge(), &window);
    CARSwitch* ar_switch = panels.ar_switch;
    // The control shows only while the window is visible, the application is active, the camera is
    // open, replacement is on and neither volume popup is showing.
    new CARPosHover(*panels.position, window.preview(), [&window, ar_switch] {
        return window.isVisible() && QApplication::activeWindow() != nullptr &&
               window.camera().is_open() && ar_switch->is_on() &&
               !window.music_volume_popup().isVisible() && !window.mic_volume_popup().isVisible();
    });
    return panels;
}
