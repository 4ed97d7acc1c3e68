/*
 * Implements the AR panel: an official list built from background resource rows and an own list of
 * videos kept in a store. At most one item across both lists is chosen. The choice is saved as
 * ar_selected: an official index as is, an own index plus kOwnBase, or -1 for none.
 * choose_official and choose_own drop any old choice, select the new one, save it and send a set
 * record; dropping sends a remove record. An own video goes through file dialog, thumbnail
 * request, md5 on the job thread, store, then list.
 */
#include "panels/ar_dlg.h"

#include <QDateTime>
#include <QFileDialog>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/trace.h"
#include "bridge/service_bridge.h"
#include "controls/img_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "lumo_md5.h"
#include "lumo_paths.h"
#include "panels/panel_style.h"
#include "settings/ini_config.h"
#include "ui/art.h"

namespace {

// Values of spe_opt in the records sent.
constexpr int kSet = 0;
constexpr int kRemove = 1;
// The same picture and cell sizes as CImgListCtrl's defaults.
const QSize kPicture(110, 73);
const QSize kCell(122, 100);
const QSize kButton(64, 28);

// The error_code overload returns false for a missing or inaccessible path instead of throwing.
bool is_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// The file name without its last extension.
QString video_name(const std::string& path) {
    // Example: "/v/clip.mp4" gives "clip", and "a.b.mp4" gives "a.b".
    const std::filesystem::path file(path);
    return QString::fromStdString(file.stem().string());
}

CImgListCtrl* picture_list(QWidget* parent, const char* name) {
    auto* list = new CImgListCtrl(parent);
    list->setObjectName(QString::fromUtf8(name));
    list->set_picture_size(kPicture);
    list->set_spacing(kCell);
    // Both lists use the same geometry; show_official and show_own show one and hide the other.
    list->setGeometry(10, 50, 290, 286);
    return list;
}

CZButtonEx* text_button(QWidget* parent, const QString& caption, const char* name, int left) {
    auto* button = new CZButtonEx(parent);
    // Only one picture is given, so each text button is one-state.
    button->set_images(lumo_art::button_face(lumo_art::Glyph::none, caption, kButton, false));
    button->setObjectName(QString::fromUtf8(name));
    button->move(left, 0);
    return button;
}

}  // namespace

CARDlg::CARDlg(CServiceBridge& bridge, CIniConfig& settings, std::string store_path,
               std::string thumbnail_dir, QWidget* parent)
    : CLUMODlg(parent),
      bridge_(bridge),
      settings_(settings),
      store_(std::move(store_path)),
      thumbnail_dir_(std::move(thumbnail_dir)),
      official_list_(picture_list(this, "ar_official_list")),
      own_list_(picture_list(this, "ar_own_list")),
      own_buttons_(new QWidget(this)) {
    lumo_panel_style(*this);
    const char* const captions[2] = {"官网的", "我的"};
    for (int i = 0; i < 2; ++i)
        tabs_[i] = lumo_sub_tab(this, QString::fromUtf8(captions[i]), i);
    connect(tabs_[0], &CZButtonEx::clicked, this, &CARDlg::show_official);
    connect(tabs_[1], &CZButtonEx::clicked, this, &CARDlg::show_own);
    connect(official_list_, &CImgListCtrl::item_clicked, this, &CARDlg::choose_official);
    connect(own_list_, &CImgListCtrl::item_clicked, this, &CARDlg::choose_own);
    build_own_buttons();
    // If the directory cannot be made, thumbnail_dir_ is cleared, and add_videos then adds
    // nothing.
    if (!thumbnail_dir_.empty() && lumo_make_dirs(thumbnail_dir_) != 0)
        thumbnail_dir_.clear();
    load_own();
    show_official();
}

CARDlg::~CARDlg() {
    jobs_.stop();
}

void CARDlg::build_own_buttons() {
    own_buttons_->setGeometry(10, 344, 290, kButton.height());
    auto* add = text_button(own_buttons_, QStringLiteral("+"), "ar_add", 0);
    auto* clear = text_button(own_buttons_, QStringLiteral("清空"), "ar_clear", 72);
    auto* remove = text_button(own_buttons_, QStringLiteral("删除"), "ar_remove", 144);
    connect(add, &CZButtonEx::clicked, this, &CARDlg::choose_files);
    connect(clear, &CZButtonEx::clicked, this, &CARDlg::clear_own);
    connect(remove, &CZButtonEx::clicked, this, &CARDlg::remove_own);
}

void CARDlg::show_official() {
    tabs_[0]->set_check(true);
    tabs_[1]->set_check(false);
    official_list_->show();
    own_list_->hide();
    own_buttons_->hide();
}

void CARDlg::show_own() {
    tabs_[0]->set_check(false);
    tabs_[1]->set_check(true);
    official_list_->hide();
    own_list_->show();
    own_buttons_->show();
}

// The stored videos whose thumbnail and video are in place and whose contents did not change
// since they were added; checked on the job thread.
void CARDlg::load_own() {
    store_.load();
    const std::vector<CARItem> stored = store_.items();
    // The items are copied into the job, so the job thread never touches store_.
    jobs_.post<std::vector<CARItem>>(
        this,
        [stored] {
            std::vector<CARItem> valid;
            for (const CARItem& item : stored) {
                // A video whose content changed since it was added stays in the store but is not
                // listed.
                if (is_file(item.thumbnail) && is_file(item.video) &&
                    lumo_md5_of_file(item.video) == item.md5)
                    valid.push_back(item);
            }
            return valid;
        },
        [this](std::vector<CARItem> valid) {
            for (const CARItem& item : valid)
                append_own(item);
            // The restore is tried here because the own list is now complete.
            own_loaded_ = true;
            try_restore();
        });
}

void CARDlg::append_own(const CARItem& item) {
    own_items_.push_back(item);
    // The item id is the item's position in own_items_ at the time it was added.
    own_list_->add_item(QString::fromStdString(item.thumbnail), video_name(item.video),
                        static_cast<int>(own_items_.size()) - 1,
                        QString::fromStdString(item.video));
}

void CARDlg::add_backgrounds(const std::vector<CResRow>& rows) {
    for (const CResRow& row : rows) {
        // Rows are skipped by id, because the same resources come back on every read.
        const bool listed = std::any_of(backgrounds_.begin(), backgrounds_.end(),
                                        [&row](const CResRow& b) { return b.id == row.id; });
        if (listed)
            continue;
        backgrounds_.push_back(row);
        // The thumbnail is the picture, and the media file is kept as the item's data string.
        official_list_->add_item(QString::fromStdString(row.small_local),
                                 QString::fromStdString(row.name), row.id,
                                 QString::fromStdString(row.big_local));
    }
}

void CARDlg::on_resources_read(bool ok) {
    // A failed read leaves resources_read_ false, so an official choice is not restored yet.
    if (!ok)
        return;
    resources_read_ = true;
    try_restore();
}

// The stored choice is only shown and stored again; nothing is sent. An own video needs only the
// own list, so its choice comes back even while the official resources cannot be read; an
// official choice waits for the first good reading.
void CARDlg::try_restore() {
    const int stored = settings_.get(CIniKey::ar_selected);
    // The restore runs once. Example: stored = kOwnBase + 2 with three own videos gives own_ = 2.
    // stored = 5 with only three backgrounds matches nothing and is saved back as -1.
    if (restored_ || !own_loaded_ || (stored < kOwnBase && !resources_read_))
        return;
    restored_ = true;
    official_ = -1;
    own_ = -1;
    if (stored >= kOwnBase && stored - kOwnBase < static_cast<int>(own_items_.size()))
        own_ = stored - kOwnBase;
    else if (stored >= 0 && stored < kOwnBase && stored < static_cast<int>(backgrounds_.size()))
        official_ = stored;
    if (own_ >= 0)
        own_list_->set_selected(own_, true);
    if (official_ >= 0)
        official_list_->set_selected(official_, true);
    // Saved again so that a stored choice that no longer exists becomes -1.
    settings_.set(CIniKey::ar_selected, own_ >= 0        ? kOwnBase + own_
                                        : official_ >= 0 ? official_
                                                         : -1);
}

void CARDlg::send(const std::string& path, int option) {
    if (!ar_on_)
        return;
    // The record is zero-filled; snprintf cuts the path to the buffer and always ends it with a
    // terminator.
    tLUMO_UI_SPE record{};
    record.spe_type = kKind;
    std::snprintf(record.spe_path, sizeof record.spe_path, "%s", path.c_str());
    record.spe_opt = option;
    lumo_trace("[spe-ar %s %s]\n", path.c_str(), option == kSet ? "新增" : "删除");
    bridge_.send_record(LUMO_UI_SPE, record);
}

void CARDlg::drop_official() {
    if (official_ < 0)
        return;
    official_list_->set_selected(official_, false);
    // The remove record goes out while official_ still names the old item.
    send(backgrounds_[official_].big_local, kRemove);
    official_ = -1;
}

void CARDlg::drop_own() {
    if (own_ < 0)
        return;
    own_list_->set_selected(own_, false);
    send(own_items_[own_].video, kRemove);
    own_ = -1;
}

void CARDlg::choose_official(int k) {
    // Clicking the chosen item again neither deselects it nor sends a record again.
    if (k == official_ || k < 0 || k >= static_cast<int>(backgrounds_.size()))
        return;
    // Both old choices are dropped first, so a remove for the old item goes out before the set for
    // the new one.
    drop_own();
    drop_official();
    official_ = k;
    official_list_->set_selected(k, true);
    settings_.set(CIniKey::ar_selected, k);
    send(backgrounds_[k].big_local, kSet);
}

void CARDlg::choose_own(int k) {
    if (k == own_ || k < 0 || k >= static_cast<int>(own_items_.size()))
        return;
    drop_official();
    drop_own();
    own_ = k;
    own_list_->set_selected(k, true);
    settings_.set(CIniKey::ar_selected, kOwnBase + k);
    send(own_items_[k].video, kSet);
}

void CARDlg::reset_official() {
    if (official_ < 0)
        return;
    // Only the official choice is dropped; the own choice is left as it is.
    drop_official();
    settings_.set(CIniKey::ar_selected, -1);
}

void CARDlg::send_selection() {
    // Sends the current choice again; the official choice is checked first.
    if (official_ >= 0)
        send(backgrounds_[official_].big_local, kSet);
    else if (own_ >= 0)
        send(own_items_[own_].video, kSet);
}

void CARDlg::choose_files() {
    add_videos(QFileDialog::getOpenFileNames(this, QString(), QString(),
                                             QStringLiteral("视频文件(*.flv *.avi *.mp4)")));
}

std::string CARDlg::new_thumbnail_path() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate day = now.date();
    const QTime time = now.time();
    // Fields are not zero-padded. If a file with this name exists, _2, _3 and so on are appended
    // until a free name is found. thumbnail_dir_ is joined without a separator.
    const std::string stamp = QStringLiteral("%1_%2_%3_%4_%5_%6_%7")
                                  .arg(day.year())
                                  .arg(day.month())
                                  .arg(day.day())
                                  .arg(time.hour())
                                  .arg(time.minute())
                                  .arg(time.second())
                                  .arg(time.msec())
                                  .toStdString();
    std::string path = thumbnail_dir_ + stamp + ".png";
    for (int n = 2; is_file(path); ++n)
        path = thumbnail_dir_ + stamp + "_" + std::to_string(n) + ".png";
    return path;
}

void CARDlg::add_videos(const QStringList& files) {
    if (thumbnail_dir_.empty())
        return;
    for (const QString& file : files) {
        const std::string video = file.toStdString();
        if (!is_file(video))
            continue;
        const std::string thumbnail = new_thumbnail_path();
        tLUMO_UI_GET_THUMBNAIL record{};
        // A path that would not fit with its terminator is skipped rather than cut; the length of
        // dst_path is not checked.
        if (video.size() >= sizeof record.src_path) {
            lumo_trace("[ar] path too long: %s\n", video.c_str());
            continue;
        }
        std::snprintf(record.src_path, sizeof record.src_path, "%s", video.c_str());
        std::snprintf(record.dst_path, sizeof record.dst_path, "%s", thumbnail.c_str());
        record.width = kThumbnailWidth;
        record.height = kThumbnailHeight;
        bridge_.send_record(LUMO_UI_GET_THUMBNAIL, record);
        // The video is kept only if the thumbnail file exists once send_record has returned.
        if (!is_file(thumbnail))
            continue;
        // The md5 is computed on the job thread; the reply passes the finished item to on_hashed.
        jobs_.post<CARItem>(
            this,
            [thumbnail, video] {
                return CARItem{thumbnail, video, lumo_md5_of_file(video)};
            },
            [this](CARItem item) { on_hashed(item); });
    }
}

void CARDlg::on_hashed(const CARItem& item) {
    // Nothing is added when the md5 is empty, when the same content is already stored (even under
    // another file name), or when the store refuses the item.
    if (item.md5.empty() || store_.exists(item.md5) || !store_.add(item))
        return;
    append_own(item);
}

void CARDlg::remove_own() {
    if (own_ < 0)
        return;
    // k is kept because drop_own resets own_ to -1.
    const int k = own_;
    drop_own();
    settings_.set(CIniKey::ar_selected, -1);
    const CARItem item = own_items_[k];
    own_items_.erase(own_items_.begin() + k);
    // takeItem removes the row and hands it over to be deleted. The rows after it move up by one,
    // in step with the erase in own_items_.
    delete own_list_->takeItem(k);
    store_.remove(item.md5);
}

void CARDlg::clear_own() {
    // With no own video chosen, clearing does nothing.
    if (own_ < 0)
        return;
    drop_own();
    settings_.set(CIniKey::ar_selected, -1);
    // The own items, the list and the store are all emptied together.
    own_items_.clear();
    own_list_->clear();
    store_.clear();
}
