// CSpeWnd: the special-effects panel with its four sub-panels: subtitle, background
// replacement, special-effect pictures and beauty. It keeps the lists of downloadable effects
// in step with the updater's resource database ("histroy/res.db" in the data folder, read by
// CResDbWatch every 10 s) and hands new backgrounds and voice effects on. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "effects/effect_lists.h"
#include "ui/lumo_dlg.h"

class CServiceBridge;
class CIniConfig;
class CCameraSwitch;
class CZButtonEx;
class CTxtDlg;
class CBeaDlg;
class CBeaSkin;
class CResDbWatch;
class QStackedWidget;

class CSpeWnd : public CLUMODlg {
    Q_OBJECT
public:
    enum class Page { subtitle = 0, background = 1, pictures = 2, beauty = 3 };

    CSpeWnd(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
            QWidget* parent = nullptr);
    ~CSpeWnd() override;

    // Starts reading the resource database at db_path (empty: the data folder's
    // "histroy/res.db"): now and every period_ms.
    void start_resources(const std::string& db_path = {}, int period_ms = 10000);
    // Reset: the subtitle goes off.
    void reset();
    // The main window's tab came back: the selected sub-panel shows again.
    void refresh();
    void select(Page page);
    Page page() const { return page_; }
    // The background-replacement sub-panel (the window takes ownership).
    void set_background_page(QWidget* page);

    CTxtDlg& subtitle() { return *subtitle_; }
    CBeaDlg& pictures() { return *pictures_; }
    CBeaSkin& beauty() { return *beauty_; }
    const CEffectLists& lists() const { return lists_; }
    CResDbWatch* resource_watch() { return watch_.get(); }

signals:
    void backgrounds_added(const std::vector<CResRow>& backgrounds);
    void voice_effects_added(const std::vector<CVoiceEffect>& voices);
    // A read of the resource database ended (ok: it could be read).
    void resources_read(bool ok);

private:
    void on_rows(bool ok, const std::vector<CResRow>& rows);
    void on_camera_opened();

    CZButtonEx* tabs_[4] = {};
    QStackedWidget* pages_;
    CTxtDlg* subtitle_;
    CBeaDlg* pictures_;
    CBeaSkin* beauty_;
    Page page_ = Page::subtitle;
    CEffectLists lists_;
    std::unique_ptr<CResDbWatch> watch_;
};
