// CSettingWnd: the settings window (489 x 323, centred over the main window) with its pages
// VOL, KTV, path, ABOUT ME and the publish targets, and OK, CANCLE and close.
//
// Opening re-reads the pages and remembers the KTV mode found then. OK stores a changed KTV
// choice and tells the main window; CANCLE and close put the mode at opening back. Both send
// the stored mode to the service again (the volume page runs KTV mode, in which the service
// measures the voice for the meter) and close the microphone again when the camera is closed
// (the volume page opened it for the meter).
// UI thread.
#pragma once

#include "ui/lumo_dlg.h"

class CServiceBridge;
class CIniConfig;
class CCameraSwitch;
class CZButtonEx;
class CSettingVolWnd;
class CSettingKtv;
class CSettingPath;
class CSettingAbout;
class CSettingPublish;
class QStackedWidget;

class CSettingWnd : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kWidth = 489;
    static constexpr int kHeight = 323;
    enum class Page { volume = 0, ktv = 1, paths = 2, about = 3, publish = 4 };
    static constexpr int kPages = 5;

    CSettingWnd(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
                QWidget* parent = nullptr);

    // Refills the input list, selects the stored devices, remembers the mode at opening.
    void reread();
    void show_centred(QWidget* over);
    bool on_volume_page() const { return page_ == Page::volume; }
    // Switches to the volume page (the main window then reopens the microphone).
    void select_volume_page() { select(Page::volume); }
    void select(Page page);
    Page page() const { return page_; }
    // The KTV page shows this mode.
    void show_ktv_mode(int mode);
    // A level for the volume page's meter.
    void show_level(int level);

    void ok();
    void cancel();
    int mode_at_opening() const { return mode_at_opening_; }

    CSettingVolWnd& volume_page() { return *volume_; }
    CSettingKtv& ktv_page() { return *ktv_; }
    CSettingPath& paths_page() { return *paths_; }
    CSettingPublish& publish_page() { return *publish_; }
    CZButtonEx& ok_button() { return *ok_; }
    CZButtonEx& cancel_button() { return *cancel_; }

signals:
    // The stored KTV mode changed here: the main window's KTV button follows.
    void ktv_chosen(bool chosen);
    // The volume page was chosen: the microphone opens for the level meter.
    void mic_reopen_requested();
    // Another audio input: the microphone closes and opens again.
    void mic_restart_requested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void send_ktv_mode();
    void leave();

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    CCameraSwitch& camera_;
    CZButtonEx* page_buttons_[kPages] = {};
    QStackedWidget* pages_;
    CSettingVolWnd* volume_;
    CSettingKtv* ktv_;
    CSettingPath* paths_;
    CSettingAbout* about_;
    CSettingPublish* publish_;
    CZButtonEx* ok_;
    CZButtonEx* cancel_;
    Page page_ = Page::volume;
    int mode_at_opening_ = 1;
};
