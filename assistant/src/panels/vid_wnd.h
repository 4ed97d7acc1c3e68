// CVidWnd: the recordings panel. Records the show into FLV files in the video folder (the
// service writes them on LUMO_UI_RECORD), lists every recording with its category, size and
// length from the store (CResSqlite), names and files each new recording (CVidSave), renames
// and re-files (CVidRename), deletes list entries (the file stays) and plays recordings in the
// preview one after the other (CFilePreview). A recording stops by itself at 3000 seconds or
// 190 MB. The MD5 of a finished recording is computed on a thread of its own. UI thread.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panels/rec_files.h"
#include "ui/lumo_dlg.h"

class ClumoAssistantDlg;
class CResSqlite;
class CSCGUIListCtrl;
class CZButtonEx;
class CFilePreview;
class CVidSave;
class CVidRename;
class QMenu;
class QAction;
class QTimer;
struct CRecordRow;

class CVidWnd : public CLUMODlg {
    Q_OBJECT
public:
    // The window for upload requests and the program that answers them.
    static constexpr const char* kUploadWindow = "upload_msg";
    static constexpr const char* kUploadProgram = "LumoUpload";
    // Two preview requests closer than this start one preview.
    static constexpr uint32_t kPreviewGapMs = 2000;

    using folder_chooser = std::function<QString(const QString& title)>;
    using clock_ms = std::function<uint64_t()>;

    CVidWnd(ClumoAssistantDlg& window, CResSqlite& store, QWidget* parent = nullptr);
    ~CVidWnd() override;

    // Replaces the shell folder chooser of "另存", the clock of the recording timer and the
    // file size at which a recording stops (190 MB) (tests).
    void set_chooser(folder_chooser chooser) { chooser_ = std::move(chooser); }
    void set_clock(clock_ms clock) { clock_ = std::move(clock); }
    void set_size_limit(int64_t max_bytes) { max_bytes_ = max_bytes; }

    bool recording() const { return recording_; }
    int recorded_seconds() const { return seconds_; }
    const std::string& last_path() const { return rec_path_; }
    CSCGUIListCtrl& list() { return *list_; }
    CZButtonEx& record_button() { return *record_; }
    CZButtonEx& clear_button() { return *clear_; }
    CZButtonEx& delete_button() { return *delete_; }
    CZButtonEx& upload_button() { return *upload_; }
    QMenu& menu() { return *menu_; }
    CVidSave& save_dialog() { return *save_dlg_; }
    CVidRename& rename_dialog() { return *rename_dlg_; }
    CFilePreview& preview() { return *preview_; }
    // The store's id of a list item (-1 for none).
    int64_t item_id(int index) const;

    // Record on or off, as the button 1129 does.
    void start_recording();
    void stop_recording();
    // One second of the recording timer passed.
    void tick();
    // The context menu's actions on the selected item.
    void preview_selected();
    void open_selected_folder();
    void delete_selected();
    void edit_selected();
    void clear_all();
    void upload_selected();

signals:
    // The MD5 of the last recording is known and the naming dialog is shown.
    void recording_filed();

private:
    void build_controls();
    void build_menu();
    void load_list();
    void set_record_buttons(bool on);
    void finish_recording(int64_t size_kb, const std::string& md5);
    void add_item(int index, const CRecordRow& row);
    // First selected item, or -1 (never the top item while recording).
    int selected_index() const;
    void on_save(bool elsewhere);
    void on_save_delete();
    void on_rename_ok();
    // Moves the recording of list item `index` to folder/name.flv with a category.
    bool change_info(const QString& name, const std::string& folder, int category, int index);
    bool play_item(int index);
    void play_next();
    void on_preview_stopped();
    int index_of_path(const std::string& path) const;

    ClumoAssistantDlg& window_;
    CResSqlite& store_;
    CSCGUIListCtrl* list_ = nullptr;
    CZButtonEx* record_ = nullptr;
    CZButtonEx* clear_ = nullptr;
    CZButtonEx* delete_ = nullptr;
    CZButtonEx* upload_ = nullptr;
    QMenu* menu_ = nullptr;
    CVidSave* save_dlg_;
    CVidRename* rename_dlg_;
    CFilePreview* preview_;
    QTimer* timer_;
    folder_chooser chooser_;
    clock_ms clock_;
    int64_t max_bytes_ = kRecordMaxBytes;
    std::vector<int64_t> ids_;

    bool recording_ = false;
    int seconds_ = 0;
    uint64_t started_ms_ = 0;
    std::string rec_name_;
    std::string rec_path_;
    int64_t rec_id_ = -1;
    std::thread md5_thread_;
    // The file playing in the preview and the time of the last preview request.
    std::string playing_path_;
    uint32_t last_preview_ms_ = 0;
    bool previewed_once_ = false;
    int rename_index_ = -1;
};
