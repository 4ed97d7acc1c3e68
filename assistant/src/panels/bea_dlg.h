// CBeaDlg: the special-effect pictures sub-panel. A list of effect pictures (from the
// updater's resources) and "reset". Choosing a picture removes the one applied before and
// applies the new one; "reset" removes it. The choice is stored ("SPE_STATE"/"bea_select") and
// applied again whenever the camera opens. Pictures are sent only while the camera is open and
// no show of role 1 runs. UI thread.
#pragma once

#include <vector>

#include "effects/res_db.h"
#include "ui/lumo_dlg.h"

class CServiceBridge;
class CIniConfig;
class CCameraSwitch;
class CImgListCtrl;
class CZButtonEx;

class CBeaDlg : public CLUMODlg {
    Q_OBJECT
public:
    // Effect kind of the special-effect pictures in LUMO_UI_SPE_RES.
    static constexpr uint32_t kKind = 87;

    CBeaDlg(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
            QWidget* parent = nullptr);

    // Appends pictures to the list; the first time the stored selection is shown again
    // (without sending).
    void add_pictures(const std::vector<CResRow>& pictures);
    // A click on item k.
    void choose(int k);
    // "reset": removes the applied picture and clears the choice.
    void reset();
    // The camera opened: the stored picture is removed and applied again.
    void apply_again();

    int selected() const { return selected_; }
    int count() const { return static_cast<int>(items_.size()); }
    CImgListCtrl& list() { return *list_; }
    CZButtonEx& reset_button() { return *reset_; }

private:
    bool send(int k, int option);
    // Shows item k (or none for -1) as the selected one.
    void show_selected(int k);

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    CCameraSwitch& camera_;
    CImgListCtrl* list_;
    CZButtonEx* reset_;
    std::vector<CResRow> items_;
    int selected_ = -1;
    bool restored_ = false;
};
