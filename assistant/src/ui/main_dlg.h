// ClumoAssistantDlg: the main window. A frameless, round-cornered window with the camera
// preview on the left, the panel area with its four tabs on the right, the button row under the
// preview, and the tray icon.
//
// The window stays thin: it composes the panels, owns the tray icon and the camera switch, and
// is the one place where the service's notices arrive on the UI thread (on_notice), from where
// they go to the panels. Panels talk to the service only through CServiceBridge::send.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "bridge/service_bridge.h"
#include "ui/lumo_dlg.h"

class CIniConfig;
class CRenderWnd;
class CSystemIcon;
class CCameraSwitch;
class CZButtonEx;
class QStackedWidget;
class QHBoxLayout;

class ClumoAssistantDlg : public CLUMODlg {
    Q_OBJECT
public:
    // The tabs of the panel area, with their control ids.
    enum class Tab { options = 1014, music = 1015, recordings = 1016, effects = 1017 };

    // Layout (pixels): top banner height; the preview sits under it at the left.
    static constexpr int kBannerHeight = 40;
    static constexpr int kPanelWidth = 310;
    static constexpr int kBottomBannerHeight = 30;
    static constexpr int kWidth = CServiceBridge::kPictureWidth + 1 + kPanelWidth;
    static constexpr int kHeight = kBannerHeight + 398 + 56 + 53;

    // Attaches itself to the bridge (notices and pictures flow to it from now on); the
    // service itself is created by the caller.
    ClumoAssistantDlg(CServiceBridge& bridge, CIniConfig& settings, QWidget* parent = nullptr);
    // Detaches from the bridge: later notices are dropped.
    ~ClumoAssistantDlg() override;

    // Puts a panel into the panel area under its tab (the window takes ownership; the
    // placeholder it replaces is deleted).
    void set_panel(Tab tab, QWidget* panel);
    QWidget* panel(Tab tab) const;
    // Shows the tab's panel and draws its tab as selected.
    void select_tab(Tab tab);
    Tab current_tab() const { return current_tab_; }
    // The button row under the preview, for the buttons the panels add (left to right).
    QHBoxLayout& button_row() { return *button_row_; }

    CRenderWnd& preview() { return *preview_; }
    CSystemIcon& tray() { return *tray_; }
    CCameraSwitch& camera() { return *camera_; }
    CZButtonEx& camera_button() { return *camera_button_; }

    // Pictures start (true) or stop: the bridge passes pictures and the placeholder hides.
    void set_preview_state(bool on);
    // Brings the window back from the tray.
    void restore();
    // Before every show-state change and at exit: first tab, camera closed.
    void reset_routine();
    // The tray's "退出": asks "您确定要离开吗, 亲?" and on OK ends the program.
    void request_exit();
    // Ends the program without asking (the updater's exit request).
    void end_now();

signals:
    // The main loop should end (the program then shuts down).
    void ended();
    // Notices for the panels.
    void music_over();
    void music_step(int length_ms, int position_ms);
    void tone_level(int level);
    void login_changed(bool logged_in);
    void show_state_changed(int live_state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void on_notice(const CServiceNotice& notice);
    void on_frame_ready();
    void on_camera_state(bool open);
    void build_banner();
    void build_button_row();
    void build_panel_area();

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    CRenderWnd* preview_;
    CSystemIcon* tray_;
    CCameraSwitch* camera_;
    CZButtonEx* camera_button_ = nullptr;
    QHBoxLayout* button_row_ = nullptr;
    QStackedWidget* panels_ = nullptr;
    CZButtonEx* tabs_[4] = {};
    Tab current_tab_ = Tab::options;
    QImage banner_;
    std::vector<uint8_t> picture_;
};
