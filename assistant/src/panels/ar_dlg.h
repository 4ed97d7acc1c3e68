// CARDlg: the background sub-panel of background replacement, with two lists: the official
// backgrounds that the updater downloads ("官网的") and the presenter's own videos ("我的", kept in
// CAR_DIY with a thumbnail the service makes). At most one item of the two lists is chosen; the
// choice is stored ("AR_SELECTED/last_selected": official index, 1000 + own index, or -1) and
// sent to the service (kind 92) only while background replacement is on. Own videos are hashed
// on a job thread; a video already stored (same MD5) is not added again. UI thread.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

#include "effects/res_db.h"
#include "stores/ar_diy.h"
#include "ui/job_thread.h"
#include "ui/lumo_dlg.h"

class CServiceBridge;
class CIniConfig;
class CImgListCtrl;
class CZButtonEx;

class CARDlg : public CLUMODlg {
    Q_OBJECT
public:
    // Effect kind of a background in LUMO_UI_SPE.
    static constexpr uint32_t kKind = 92;
    // Stored selections from this value on name own videos.
    static constexpr int kOwnBase = 1000;
    static constexpr int kThumbnailWidth = 128;
    static constexpr int kThumbnailHeight = 86;

    // store_path: the store "myar"; thumbnail_dir: the folder "myardir/" (created when missing).
    CARDlg(CServiceBridge& bridge, CIniConfig& settings, std::string store_path,
           std::string thumbnail_dir, QWidget* parent = nullptr);
    ~CARDlg() override;

    // Official backgrounds from the updater's resources; an id listed already is skipped.
    void add_backgrounds(const std::vector<CResRow>& rows);
    // A read of the resources ended: after the first one the stored choice is shown again.
    void on_resources_read(bool ok);
    void show_official();
    void show_own();

    void choose_official(int k);
    void choose_own(int k);
    // The hidden "reset": drops the official choice.
    void reset_official();
    // "+" without its dialog: the videos chosen.
    void add_videos(const QStringList& files);
    // "删除": the chosen own video.
    void remove_own();
    // "清空": every own video, when one is chosen.
    void clear_own();

    // Background replacement went on or off; sent choices follow it.
    void set_ar_on(bool on) { ar_on_ = on; }
    bool ar_on() const { return ar_on_; }
    // Sends the current choice as set (background replacement just started).
    void send_selection();

    int official_selected() const { return official_; }
    int own_selected() const { return own_; }
    CImgListCtrl& official_list() { return *official_list_; }
    CImgListCtrl& own_list() { return *own_list_; }
    CZButtonEx& official_tab() { return *tabs_[0]; }
    CZButtonEx& own_tab() { return *tabs_[1]; }
    // True when no video is being hashed (tests wait on it).
    bool hashing_done() const { return jobs_.idle(); }
    // A thumbnail path that no file has yet: the UTC time to the millisecond.
    std::string new_thumbnail_path() const;

private:
    void build_own_buttons();
    void choose_files();
    void load_own();
    void append_own(const CARItem& item);
    void on_hashed(const CARItem& item);
    void try_restore();
    void send(const std::string& path, int option);
    void drop_official();
    void drop_own();

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    CAR_DIY store_;
    std::string thumbnail_dir_;
    CZButtonEx* tabs_[2] = {};
    CImgListCtrl* official_list_;
    CImgListCtrl* own_list_;
    QWidget* own_buttons_;
    std::vector<CResRow> backgrounds_;
    std::vector<CARItem> own_items_;
    int official_ = -1;
    int own_ = -1;
    bool ar_on_ = false;
    bool resources_read_ = false;
    bool own_loaded_ = false;
    bool restored_ = false;
    CJobThread jobs_{"ar-md5"};
};
