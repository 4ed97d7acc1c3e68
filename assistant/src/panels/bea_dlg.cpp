/*
 * Keeps the special-effect picture list in step with the stored choice and with the service.
 * add_pictures fills the list and, once, shows the stored index without sending it. choose and
 * reset change the selection, store it and send remove or apply records; apply_again sends the
 * stored one again. Every record goes through send(), which drops it when the index is out of
 * range, the camera is closed or the live state is role 1. So the stored choice and the highlight
 * can change while nothing reaches the service.
 */
#include "panels/bea_dlg.h"

#include <cstdio>

#include "bridge/service_bridge.h"
#include "controls/img_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "panels/panel_style.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"

namespace {
// Values for spe_opt: kApply puts a picture on, kRemove takes it off.
constexpr int kApply = 0;
constexpr int kRemove = 1;
// While the bridge reports this live state, no picture record is sent.
constexpr int kLiveShowRole = 1;
}  // namespace

CBeaDlg::CBeaDlg(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
                 QWidget* parent)
    : CLUMODlg(parent),
      bridge_(bridge),
      settings_(settings),
      camera_(camera),
      list_(new CImgListCtrl(this)),
      reset_(lumo_text_button(this, QStringLiteral("reset"), QSize(90, 28))) {
    lumo_panel_style(*this);
    list_->setObjectName(QStringLiteral("effect_picture_list"));
    list_->setGeometry(10, 6, 290, 300);
    reset_->setObjectName(QStringLiteral("effect_picture_reset"));
    reset_->move(10, 314);
    connect(list_, &CImgListCtrl::item_clicked, this, &CBeaDlg::choose);
    connect(reset_, &CZButtonEx::clicked, this, &CBeaDlg::reset);
}

// Walks every item and touches only those whose state differs, so k = -1 (or any index past the
// end) leaves every item deselected.
void CBeaDlg::show_selected(int k) {
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->is_selected(i) != (i == k))
            list_->set_selected(i, i == k);
    }
}

void CBeaDlg::add_pictures(const std::vector<CResRow>& pictures) {
    for (const CResRow& row : pictures) {
        items_.push_back(row);
        list_->add_item(QString::fromStdString(row.small_local), QString::fromStdString(row.name),
                        row.id, QString::fromStdString(row.big_local));
    }
    // restored_ limits this to the first batch that leaves the list non-empty. A stored index of 3
    // with only 2 pictures in that batch is ignored and is not tried again by later batches.
    if (!restored_ && !items_.empty()) {
        restored_ = true;
        const int stored = settings_.get(CIniKey::special_effect);
        if (stored >= 0 && stored < count()) {
            selected_ = stored;
            show_selected(stored);
        }
    }
}

bool CBeaDlg::send(int k, int option) {
    if (k < 0 || k >= count() || !camera_.is_open() || bridge_.live_state() == kLiveShowRole)
        return false;
    tLUMO_UI_SPE record{};
    record.spe_type = kKind;
    // snprintf cuts a longer path to fit spe_path and always ends it with a terminator.
    std::snprintf(record.spe_path, sizeof record.spe_path, "%s", items_[k].big_local.c_str());
    record.spe_opt = option;
    return bridge_.send_record(LUMO_UI_SPE_RES, record) >= 0;
}

// Clicking the item that is already selected does nothing, so it neither sends a record nor stores
// anything.
void CBeaDlg::choose(int k) {
    if (k == selected_ || k < 0 || k >= count())
        return;
    const int before = selected_;
    selected_ = k;
    settings_.set(CIniKey::special_effect, k);
    show_selected(k);
    // The old picture is removed before the new one is applied. When nothing was selected, before
    // is -1, send refuses it, and only the apply goes out.
    send(before, kRemove);
    send(k, kApply);
}

void CBeaDlg::reset() {
    // With no selection, selected_ is -1 and send skips the remove; the stored value and the
    // highlight are cleared anyway.
    send(selected_, kRemove);
    selected_ = -1;
    settings_.set(CIniKey::special_effect, -1);
    show_selected(-1);
}

// Works from the stored index rather than selected_, and sends a remove followed by an apply for
// the same picture.
void CBeaDlg::apply_again() {
    const int stored = settings_.get(CIniKey::special_effect);
    if (stored < 0 || stored >= count())
        return;
    send(stored, kRemove);
    send(stored, kApply);
}
