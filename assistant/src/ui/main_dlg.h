// ClumoAssistantDlg: the main window. A frameless, round-cornered window with the camera
// preview on the left, the transport bar under it, the panel area with its four tabs on the
// right, the button row (camera, volumes, KTV, voice effects, recording) and the tray icon.
//
// The window stays thin: it composes the panels, owns the tray icon and the camera switch, and
// is the one place where the service's notices arrive on the UI thread (on_notice); it keeps the
// rules that hold camera, microphone, music and show state together (main_dlg_notices.cpp) and
// hands the rest to the panels through its signals. Panels talk to the service only through
// CServiceBridge::send.
#pragma once

#include <QImage>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "bridge/service_bridge.h"
#include "ui/lumo_dlg.h"

class CIniConfig;
class CRenderWnd;
class CSystemIcon;
class CCameraSwitch;
class CZButtonEx;
class CTransportBar;
class CMusicWatchdog;
class COptWnd;
class CSpeWnd;
class CSettingWnd;
class CsliderWnd;
class CAudioEffectWnd;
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
    // KTV modes as stored.
    static constexpr int kStudioMode = CServiceBridge::kStudioMode;
    static constexpr int kKtvMode = CServiceBridge::kKtvMode;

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
    CZButtonEx& tab_button(Tab tab);
    // The button row under the preview, for the buttons the panels add (left to right).
    QHBoxLayout& button_row() { return *button_row_; }

    CServiceBridge& bridge() { return bridge_; }
    CIniConfig& settings() { return settings_; }
    CRenderWnd& preview() { return *preview_; }
    CTransportBar& transport() { return *transport_; }
    CSystemIcon& tray() { return *tray_; }
    CCameraSwitch& camera() { return *camera_; }
    CMusicWatchdog& music_watchdog() { return *watchdog_; }
    CZButtonEx& camera_button() { return *camera_button_; }
    CZButtonEx& ktv_button() { return *ktv_button_; }
    CZButtonEx& volume_button() { return *volume_button_; }
    CZButtonEx& mic_button() { return *mic_button_; }
    CZButtonEx& voice_effects_button() { return *voice_effects_button_; }
    CZButtonEx& record_button() { return *record_button_; }
    CZButtonEx& settings_button() { return *settings_button_; }
    COptWnd& options() { return *options_; }
    CSpeWnd& effects() { return *effects_; }
    CSettingWnd& settings_window() { return *settings_wnd_; }
    CsliderWnd& music_volume_popup() { return *music_volume_; }
    CsliderWnd& mic_volume_popup() { return *mic_volume_; }
    // The voice-effects pop-up; null until the first click on its button.
    CAudioEffectWnd* voice_effects();

    bool logged_in() const { return logged_in_; }
    // Pictures start (true) or stop: the bridge passes pictures and the placeholder hides.
    void set_preview_state(bool on);
    // Brings the window back from the tray.
    void restore();
    // Before every show-state change and at exit: first tab, effects reset, music stopped,
    // camera closed.
    void reset_routine();
    // The tray's "退出": asks "您确定要离开吗, 亲?" and on OK ends the program.
    void request_exit();
    // Ends the program without asking (the updater's exit request).
    void end_now();

    // KTV button: the mode from the button, stored, sent outside a show, shown in the settings.
    void on_ktv_button();
    // The settings window chose a KTV mode: the button follows the stored mode.
    void on_ktv_chosen(bool chosen);
    // Opens the microphone again (settings window); tell_settings also shows the mode there.
    void reopen_microphone(bool tell_settings);
    // Closes and reopens the microphone (another audio input was chosen).
    void restart_microphone();
    // Opens the settings window (re-read; volume page: microphone reopened); on_volume_page
    // switches it to the volume page afterwards.
    void open_settings(bool on_volume_page);
    // Stops the music and clears the progress display.
    void stop_music();
    // Shows the voice-effects pop-up, creating it on first use.
    void show_voice_effects();

signals:
    // The main loop should end (the program then shuts down).
    void ended();
    // Notices and requests for the panels. music_over: the song ended, the music panel plays
    // the next one.
    void music_over();
    void music_step(int length_ms, int position_ms);
    void tone_level(int level);
    void login_changed(bool logged_in);
    void show_state_changed(int live_state);
    // The state of a publish target (the notice's record).
    void publish_status(const CServiceNotice& notice);
    // The music panel stops its song; restart_music plays the current one again.
    void music_stop_requested();
    void music_restart_requested();
    // A running file preview stops; a running recording stops; the background panel shows
    // its official list.
    void file_preview_stop_requested();
    void recording_stop_requested();
    void official_backgrounds_requested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Notices (main_dlg_notices.cpp).
    void on_notice(const CServiceNotice& notice);
    void on_login();
    void on_logout();
    void on_show_start();
    void on_show_end();
    void on_music_over();
    void end_show_state();
    void hide_with_tray(bool set);
    void show_mode(bool set);
    void tray_only(bool set);

    void on_frame_ready();
    void on_camera_state(bool open);
    void on_volume_changed(CsliderWnd* popup, int value);
    void send_ktv_mode();
    void build_banner();
    void build_transport();
    void build_button_row();
    void build_panel_area();
    void build_popups();

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    CRenderWnd* preview_;
    CSystemIcon* tray_;
    CCameraSwitch* camera_;
    CMusicWatchdog* watchdog_;
    CTransportBar* transport_ = nullptr;
    CZButtonEx* settings_button_ = nullptr;
    CZButtonEx* camera_button_ = nullptr;
    CZButtonEx* volume_button_ = nullptr;
    CZButtonEx* mic_button_ = nullptr;
    CZButtonEx* ktv_button_ = nullptr;
    CZButtonEx* voice_effects_button_ = nullptr;
    CZButtonEx* record_button_ = nullptr;
    QHBoxLayout* button_row_ = nullptr;
    QStackedWidget* panels_ = nullptr;
    CZButtonEx* tabs_[4] = {};
    COptWnd* options_ = nullptr;
    CSpeWnd* effects_ = nullptr;
    CSettingWnd* settings_wnd_ = nullptr;
    CsliderWnd* music_volume_ = nullptr;
    CsliderWnd* mic_volume_ = nullptr;
    QPointer<CAudioEffectWnd> voice_effects_;
    Tab current_tab_ = Tab::options;
    bool logged_in_ = false;
    // The show state the window was last put in (the live state as the window handled it).
    int show_state_ = CServiceBridge::kNoShow;
    QImage banner_;
    std::vector<uint8_t> picture_;
};
