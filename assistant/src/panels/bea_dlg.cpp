#include "panels/bea_dlg.h"

#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "bridge/service_bridge.h"
#include "panels/panel_style.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"

namespace {
constexpr int kApply = 0;
constexpr int kRemove = 1;
constexpr int kLiveShowRole = 1;
const QSize kItemSize(110, 73);
}  // namespace

CBeaDlg::CBeaDlg(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
                 QWidget* parent)
    : CLUMODlg(parent),
      bridge_(bridge),
      settings_(settings),
      camera_(camera),
      list_(new QListWidget(this)),
      reset_(new QPushButton(QStringLiteral("reset"), this)) {
    lumo_panel_style(*this);
    list_->setObjectName(QStringLiteral("effect_picture_list"));
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(kItemSize);
    list_->setGridSize(kItemSize + QSize(20, 26));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setGeometry(10, 6, 290, 300);
    reset_->setGeometry(10, 314, 90, 28);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(list_->row(item)); });
    connect(reset_, &QPushButton::clicked, this, &CBeaDlg::reset);
}

void CBeaDlg::add_pictures(const std::vector<CResRow>& pictures) {
    for (const CResRow& row : pictures) {
        items_.push_back(row);
        QPixmap thumbnail(QString::fromStdString(row.small_local));
        if (thumbnail.isNull()) {
            thumbnail = QPixmap(kItemSize);
            thumbnail.fill(QColor(44, 45, 50));
        }
        list_->addItem(new QListWidgetItem(
            QIcon(thumbnail.scaled(kItemSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
            QString::fromStdString(row.name)));
    }
    if (!restored_ && !items_.empty()) {
        restored_ = true;
        const int stored = settings_.get(CIniKey::special_effect);
        if (stored >= 0 && stored < count()) {
            selected_ = stored;
            list_->setCurrentRow(stored);
        }
    }
}

bool CBeaDlg::send(int k, int option) {
    if (k < 0 || k >= count() || !camera_.is_open() || bridge_.live_state() == kLiveShowRole)
        return false;
    tLUMO_UI_SPE record{};
    record.spe_type = kKind;
    std::snprintf(record.spe_path, sizeof record.spe_path, "%s", items_[k].big_local.c_str());
    record.spe_opt = option;
    return bridge_.send_record(LUMO_UI_SPE_RES, record) >= 0;
}

void CBeaDlg::choose(int k) {
    if (k == selected_ || k < 0 || k >= count())
        return;
    const int before = selected_;
    selected_ = k;
    settings_.set(CIniKey::special_effect, k);
    list_->setCurrentRow(k);
    send(before, kRemove);
    send(k, kApply);
}

void CBeaDlg::reset() {
    send(selected_, kRemove);
    selected_ = -1;
    settings_.set(CIniKey::special_effect, -1);
    list_->clearSelection();
}

void CBeaDlg::apply_again() {
    const int stored = settings_.get(CIniKey::special_effect);
    if (stored < 0 || stored >= count())
        return;
    send(stored, kRemove);
    send(stored, kApply);
}
