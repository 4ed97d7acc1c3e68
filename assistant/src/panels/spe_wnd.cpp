/*
 * Builds the special-effects panel: four sub-tabs over a stack of subtitle, background, pictures
 * and beauty pages. The background slot holds an empty placeholder until set_background_page
 * replaces it. Opening the camera reapplies the pictures and beauty settings, and closing it turns
 * the subtitle off. start_resources makes a watcher whose rows are merged into lists_, and only
 * newly added pictures, backgrounds and voice effects are handed on.
 */
#include "panels/spe_wnd.h"

#include <QStackedWidget>

#include "controls/z_button_ex.h"
#include "effects/res_db_watch.h"
#include "lumo_paths.h"
#include "panels/bea_dlg.h"
#include "panels/bea_skin.h"
#include "panels/panel_style.h"
#include "panels/txt_dlg.h"
#include "ui/camera_switch.h"

CSpeWnd::CSpeWnd(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
                 QWidget* parent)
    : CLUMODlg(parent),
      pages_(new QStackedWidget(this)),
      subtitle_(new CTxtDlg(bridge, camera)),
      pictures_(new CBeaDlg(bridge, settings, camera)),
      beauty_(new CBeaSkin(bridge, settings, camera)) {
    lumo_panel_style(*this);
    const char* const captions[4] = {"txt", "ar", "特效", "美颜"};
    for (int i = 0; i < 4; ++i) {
        tabs_[i] = lumo_sub_tab(this, QString::fromUtf8(captions[i]), i);
        connect(tabs_[i], &CZButtonEx::clicked, this, [this, i] { select(static_cast<Page>(i)); });
    }
    pages_->setGeometry(0, kSubPanelTop, kPanelWidth, kPanelHeight - kSubPanelTop);
    pages_->addWidget(subtitle_);
    // Placeholder that keeps the stack indices equal to the Page values.
    pages_->addWidget(new CLUMODlg(pages_));
    pages_->addWidget(pictures_);
    pages_->addWidget(beauty_);
    connect(&camera, &CCameraSwitch::opened, this, &CSpeWnd::on_camera_opened);
    connect(&camera, &CCameraSwitch::closing, this, &CSpeWnd::reset);
    select(Page::subtitle);
}

CSpeWnd::~CSpeWnd() = default;

void CSpeWnd::start_resources(const std::string& db_path, int period_ms) {
    const std::string path =
        db_path.empty() ? lumo_with_slash(lumo_data_dir()) + "histroy/res.db" : db_path;
    // Replacing watch_ destroys any earlier watcher and its connection.
    watch_ = std::make_unique<CResDbWatch>(path);
    connect(watch_.get(), &CResDbWatch::rows_read, this, &CSpeWnd::on_rows);
    watch_->start(period_ms);
}

void CSpeWnd::on_rows(bool ok, const std::vector<CResRow>& rows) {
    // A failed read leaves the lists untouched, but resources_read is still emitted.
    if (ok) {
        const CEffectAdditions added = lists_.merge(rows);
        if (!added.pictures.empty())
            pictures_->add_pictures(added.pictures);
        if (!added.backgrounds.empty())
            emit backgrounds_added(added.backgrounds);
        if (!added.voices.empty())
            emit voice_effects_added(added.voices);
    }
    emit resources_read(ok);
}

void CSpeWnd::on_camera_opened() {
    pictures_->apply_again();
    beauty_->apply_switch();
}

void CSpeWnd::reset() {
    subtitle_->turn_off();
}

void CSpeWnd::refresh() {
    select(page_);
}

void CSpeWnd::select(Page page) {
    page_ = page;
    for (int i = 0; i < 4; ++i)
        tabs_[i]->set_check(i == static_cast<int>(page));
    pages_->setCurrentIndex(static_cast<int>(page));
}

void CSpeWnd::set_background_page(QWidget* page) {
    const int slot = static_cast<int>(Page::background);
    QWidget* old = pages_->widget(slot);
    // The new page is inserted before the old one is removed, so it ends up at the background
    // slot. The old page, placeholder or earlier background page, is deleted.
    pages_->insertWidget(slot, page);
    pages_->removeWidget(old);
    delete old;
    // Reselects the remembered sub-panel, since removing a widget can change the stack's current
    // page.
    pages_->setCurrentIndex(static_cast<int>(page_));
}
