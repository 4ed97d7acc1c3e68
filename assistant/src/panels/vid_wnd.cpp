/*
 * Runs the recordings panel: a list of recorded FLV files read from the store, with record, clear,
 * delete and hidden upload buttons and a context menu. Starting a recording sends LUMO_UI_RECORD
 * through the bridge, puts a placeholder row with id -1 at the top and lets a one-second timer
 * update its length until a limit or a stop. Stopping hashes the file on md5_thread_ and hands the
 * result back through a queued call to finish_recording, which stores the row and opens the naming
 * dialog. ids_ runs parallel to the list rows, so each insert or delete touches both. The preview
 * plays items one after another and marks the playing row.
 */
#include "panels/vid_wnd.h"

#include <QDateTime>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/trace.h"
#include "controls/gui_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "lumo_clock.h"
#include "lumo_md5.h"
#include "lumo_process.h"
#include "lumo_window_msg.h"
#include "panels/file_preview.h"
#include "panels/panel_style.h"
#include "panels/pic_save_as.h"
#include "panels/rec_files.h"
#include "panels/res_sqlite.h"
#include "panels/vid_dialogs.h"
#include "settings/ini_config.h"
#include "ui/art.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/notifier.h"
#include "ui/transport_bar.h"

namespace {

// Interval of the recording timer. tick works out the seconds from the clock, not from how many
// ticks arrived.
constexpr int kTimerMs = 1000;
// With kUploadWaitMs, the upload window is polled for at most 30 × 100 ms = 3 seconds after the
// program is started.
constexpr int kUploadWaitTries = 30;
constexpr int kUploadWaitMs = 100;
// Shared by the save and rename paths when the target name is already taken in the same folder.
const QString kSameName = QStringLiteral("亲，已经有一个同名文件存在\n请选择另一个文件名试试");

// Fills a fixed char array from a string, cut to N - 1 bytes. The zero fill comes first, so the
// last byte stays zero and the result is terminated. For N = 4 and "abcdef", the array holds "abc"
// followed by a zero.
template <size_t N>
void copy_text(char (&out)[N], const std::string& text) {
    std::memset(out, 0, N);
    std::memcpy(out, text.data(), std::min(text.size(), N - 1));
}

// Returns a file's size in whole kilobytes, rounded down, so 1535 bytes give 1. The error_code
// overload is used, so a missing or unreadable file gives 0 instead of throwing.
int64_t size_kb(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(bytes / 1024);
}

void box(const QString& caption, const QString& text) {
    lumo_notifier().show(nullptr, caption, text, CNotifyButtons::ok);
}

// Builds a 64 × 28 button that shows its text on the record glyph. A two-state button also gets a
// checked face; the others get an empty pixmap.
CZButtonEx* text_button(QWidget* parent, const QString& text, bool two_state, const char* name) {
    auto* button = new CZButtonEx(parent);
    const QSize size(64, 28);
    button->set_images(
        lumo_art::button_face(lumo_art::Glyph::record, text, size, false),
        two_state ? lumo_art::button_face(lumo_art::Glyph::record, text, size, true) : QPixmap());
    button->setToolTip(text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

// The dialogs, the preview and the timer are children of this panel. The folder chooser and the
// clock default to the shell directory dialog and lumo_time_ms64, and set_chooser and set_clock
// can replace them.
CVidWnd::CVidWnd(ClumoAssistantDlg& window, CResSqlite& store, QWidget* parent)
    : CLUMODlg(parent),
      window_(window),
      store_(store),
      save_dlg_(new CVidSave(this)),
      rename_dlg_(new CVidRename(this)),
      preview_(new CFilePreview(window, this)),
      timer_(new QTimer(this)),
      chooser_([this](const QString& title) {
          return QFileDialog::getExistingDirectory(this, title, QString(),
                                                   QFileDialog::ShowDirsOnly);
      }),
      clock_([] { return lumo_time_ms64(); }) {
    setObjectName(QStringLiteral("vid_wnd"));
    // build_controls creates list_, so it must run before build_menu attaches the menu to it and
    // before load_list fills it.
    build_controls();
    build_menu();
    timer_->setInterval(kTimerMs);
    connect(timer_, &QTimer::timeout, this, &CVidWnd::tick);
    // Both save buttons lead to on_save. The flag tells it whether to ask for a folder.
    connect(&save_dlg_->save_button(), &QPushButton::clicked, this, [this] { on_save(false); });
    connect(&save_dlg_->save_as_button(), &QPushButton::clicked, this, [this] { on_save(true); });
    connect(&save_dlg_->delete_button(), &QPushButton::clicked, this, &CVidWnd::on_save_delete);
    connect(&rename_dlg_->ok_button(), &QPushButton::clicked, this, &CVidWnd::on_rename_ok);
    // Cancel only hides the rename dialog, and rename_index_ keeps its value until the next edit.
    connect(&rename_dlg_->cancel_button(), &QPushButton::clicked, rename_dlg_, &QWidget::hide);
    // When a preview file ends, the next playable list item starts. When the preview stops, the
    // marker and playing_path_ are cleared.
    connect(preview_, &CFilePreview::file_ended, this, &CVidWnd::play_next);
    connect(preview_, &CFilePreview::stopped, this, &CVidWnd::on_preview_stopped);
    // The stop request is acted on only while recording. Otherwise stop_recording would still
    // reset both buttons.
    connect(&window_, &ClumoAssistantDlg::recording_stop_requested, this, [this] {
        if (recording_)
            stop_recording();
    });
    connect(&window_.record_button(), &CZButtonEx::clicked, this, [this] {
        // The main window's record button mirrors this panel's.
        window_.record_button().check() ? start_recording() : stop_recording();
    });
    load_list();
}

// The MD5 thread captures this, so it is joined before the members it uses are destroyed.
CVidWnd::~CVidWnd() {
    if (md5_thread_.joinable())
        md5_thread_.join();
}

void CVidWnd::build_controls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    list_ = new CSCGUIListCtrl(this);
    list_->setObjectName(QStringLiteral("vid_list"));
    // Column 0 is a narrow centred column. Columns 1 and 2 get the texts that add_item sets from
    // the store row.
    list_->insert_column(0, QString(), 20, Qt::AlignCenter);
    list_->insert_column(1, QString(), 160);
    list_->insert_column(2, QString(), 130);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    record_ = text_button(this, QStringLiteral("录制"), true, "vid_record");
    clear_ = text_button(this, QStringLiteral("清除"), false, "vid_clear");
    delete_ = text_button(this, QStringLiteral("删除"), false, "vid_delete_item");
    upload_ = text_button(this, QStringLiteral("上传"), false, "vid_upload");
    for (CZButtonEx* button : {record_, clear_, delete_, upload_})
        row->addWidget(button);
    // The upload button starts hidden, but its click is still connected below.
    upload_->hide();
    layout->addLayout(row);
    // The button's checked state after the click chooses between starting and stopping.
    connect(record_, &CZButtonEx::clicked, this,
            [this] { record_->check() ? start_recording() : stop_recording(); });
    connect(clear_, &CZButtonEx::clicked, this, &CVidWnd::clear_all);
    connect(delete_, &CZButtonEx::clicked, this, &CVidWnd::delete_selected);
    connect(upload_, &CZButtonEx::clicked, this, &CVidWnd::upload_selected);
    connect(list_, &CSCGUIListCtrl::item_double_clicked, this, &CVidWnd::preview_selected);
}

void CVidWnd::build_menu() {
    menu_ = new QMenu(this);
    connect(menu_->addAction(QStringLiteral("预览")), &QAction::triggered, this,
            &CVidWnd::preview_selected);
    connect(menu_->addAction(QStringLiteral("打开文件所在目录")), &QAction::triggered, this,
            &CVidWnd::open_selected_folder);
    connect(menu_->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &CVidWnd::delete_selected);
    connect(menu_->addAction(QStringLiteral("编辑")), &QAction::triggered, this,
            &CVidWnd::edit_selected);
    list_->set_context_menu(menu_);
}

// Only rows whose file still exists are listed; the other rows stay in the store untouched. Items
// are appended, so the list and ids_ follow the store's order.
void CVidWnd::load_list() {
    for (const CRecordRow& row : store_.records()) {
        if (std::filesystem::exists(row.file_path))
            add_item(list_->count(), row);
    }
}

// ids_ uses the row that insert_item returns, not the one that was asked for, so each id sits at
// the same position as its list row.
void CVidWnd::add_item(int index, const CRecordRow& row) {
    index = list_->insert_item(index, QString(), QString::fromStdString(row.file_path));
    ids_.insert(ids_.begin() + index, row.id);
    list_->set_item_text(index, 1, lumo_record_size_text(row.file_type, row.file_size));
    list_->set_item_text(index, 2, lumo_record_length_text(row.file_name, row.file_time));
}

// An index out of range gives -1, and so does the recording placeholder at the top, whose id is -1
// until finish_recording.
int64_t CVidWnd::item_id(int index) const {
    return index >= 0 && index < static_cast<int>(ids_.size()) ? ids_[index] : -1;
}

// A current index counts only when something is also selected. Row 0 is excluded while recording
// because it is the placeholder with no stored row.
int CVidWnd::selected_index() const {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid() || list_->selectedItems().isEmpty())
        return -1;
    const int index = current.row();
    return recording_ && index == 0 ? -1 : index;
}

// Keeps this panel's record button and the main window's record button in the same state.
void CVidWnd::set_record_buttons(bool on) {
    record_->set_check(on);
    window_.record_button().set_check(on);
}

// The buttons go on first and are set back off on each early return. The file name comes from the
// current date and time, and the path is the video folder + name + ".flv".
void CVidWnd::start_recording() {
    set_record_buttons(true);
    save_dlg_->hide();
    rec_name_ = lumo_record_name(QDateTime::currentDateTime());
    const std::string path = window_.settings().text(CIniText::video_path) + rec_name_ + ".flv";
    // A running preview blocks recording; the user is told to wait until it ends.
    if (preview_->active()) {
        box(QStringLiteral("录制提示"), QStringLiteral("亲,正在预览,请在预览结束后再进行录制操作"));
        set_record_buttons(false);
        return;
    }
    // Value-initialised, so every field not set below, including record_stop, is zero.
    tLUMO_UI_RECORD record{};
    // The check uses >= so one byte stays free for the terminator: with an N-byte field, the
    // longest accepted path has N - 1 characters.
    if (path.size() >= sizeof record.record_path) {
        // A cut path would name another file in another folder.
        lumo_trace("recording path is too long:%s\n", path.c_str());
        lumo_notify(QStringLiteral("录制目录的路径太长,请在设置中选择一个较短的目录"));
        set_record_buttons(false);
        return;
    }
    // A closed camera is opened first. A non-zero reply from send_record counts as failure and
    // undoes the button state.
    if (!window_.camera().is_open())
        window_.camera().open();
    copy_text(record.record_path, path);
    if (window_.bridge().send_record(LUMO_UI_RECORD, record) != 0) {
        lumo_notify(QStringLiteral("请在摄像头打开状态下开启录制功能"));
        set_record_buttons(false);
        return;
    }
    // The placeholder row goes to the top with id -1 and the text for a running recording.
    recording_ = true;
    list_->insert_item(0, QString(), QString::fromStdString(path));
    ids_.insert(ids_.begin(), -1);
    list_->set_item_text(0, 1, QStringLiteral("正在录制..."));
    list_->set_item_text(0, 2, lumo_record_running_text(rec_name_, 0));
    rec_path_ = path;
    // rec_id_ stays -1 until finish_recording gets the id from the store.
    rec_id_ = -1;
    seconds_ = 0;
    started_ms_ = clock_();
    // While recording, the settings hold the path and, after each tick, the length.
    // finish_recording clears both.
    window_.settings().set_text(CIniText::recording_path, path);
    timer_->start();
}

// Runs each second while recording. The seconds come from the clock: with started_ms_ = 10000 and
// the clock at 12500, seconds_ is 2, so late ticks do not make the count drift. An unreadable file
// counts as 0 bytes, and lumo_recording_over_limits decides against max_bytes_ whether to stop.
void CVidWnd::tick() {
    if (!recording_)
        return;
    seconds_ = static_cast<int>((clock_() - started_ms_) / 1000);
    list_->set_item_text(0, 2, lumo_record_running_text(rec_name_, seconds_));
    window_.settings().set(CIniKey::recording_time, seconds_);
    std::error_code error;
    const auto bytes = std::filesystem::file_size(rec_path_, error);
    if (lumo_recording_over_limits(seconds_, error ? 0 : static_cast<int64_t>(bytes), max_bytes_))
        stop_recording();
}

// The buttons are reset before the check, so a call while not recording still unchecks them. A
// recording is ended by sending a record with record_stop = 1.
void CVidWnd::stop_recording() {
    set_record_buttons(false);
    if (!recording_)
        return;
    recording_ = false;
    timer_->stop();
    tLUMO_UI_RECORD record{};
    record.record_stop = 1;
    if (window_.bridge().send_record(LUMO_UI_RECORD, record) != 0)
        lumo_trace("结束录制失败\n");
    // The file is read whole for its MD5: off the UI thread, which takes the result back.
    if (md5_thread_.joinable())
        md5_thread_.join();
    // A joinable std::thread must be joined before it is assigned to, or std::terminate runs, so
    // an earlier hash is awaited above. The path is captured by value, so a later change to
    // rec_path_ does not reach the thread.
    md5_thread_ = std::thread([this, path = rec_path_] {
        const int64_t kb = size_kb(path);
        const std::string md5 = lumo_md5_of_file(path);
        // Queued with this as the context, the lambda runs finish_recording on the panel's own
        // thread, not on the hashing thread.
        QMetaObject::invokeMethod(
            this, [this, kb, md5] { finish_recording(kb, md5); }, Qt::QueuedConnection);
    });
}

// Stores the finished recording under kNewCategory with its size in KB, its length in seconds and
// its MD5. The row is built with id 0, and the id comes back from store_.add.
void CVidWnd::finish_recording(int64_t kb, const std::string& md5) {
    CRecordRow row{0, rec_name_, rec_path_, CResSqlite::kNewCategory, kb, seconds_, md5};
    rec_id_ = store_.add(row);
    // clear_all may have emptied the list while the hash ran. In that case there is no placeholder
    // id left to replace.
    if (!ids_.empty())
        ids_[0] = rec_id_;
    // The in-progress entries in the settings are reset now that the recording is filed.
    window_.settings().set_text(CIniText::recording_path, std::string());
    window_.settings().set(CIniKey::recording_time, 0);
    list_->set_item_text(0, 1, lumo_record_size_text(CResSqlite::kNewCategory, kb));
    list_->set_item_text(0, 2, lumo_record_length_text(rec_name_, seconds_));
    // The naming dialog opens with the recording's name and category index 0.
    save_dlg_->show_for(QString::fromStdString(rec_name_), 0, &window_);
    emit recording_filed();
}

// Handles both save buttons. It checks the name, picks the folder (the recording's own, or a
// chosen one), refuses a name that is taken and moves the file through change_info. A target equal
// to rec_path_ passes the check, so saving under the same name changes only the category.
void CVidWnd::on_save(bool elsewhere) {
    save_dlg_->hide();
    const QString name = save_dlg_->name();
    if (!lumo_valid_record_name(name)) {
        box(QString(), QStringLiteral("文件名不能为空"));
        return;
    }
    std::string folder = lumo_folder_of(rec_path_) + "/";
    if (elsewhere) {
        const QString chosen = chooser_(QStringLiteral("请选择保存目录"));
        // An empty choice means the folder dialog was cancelled, so nothing changes.
        if (chosen.isEmpty())
            return;
        folder = chosen.toStdString() + "/";
    }
    const std::string target = folder + name.toStdString() + ".flv";
    if (target != rec_path_ && std::filesystem::exists(target)) {
        box(QString(),
            elsewhere
                ? QStringLiteral("亲，已经有一个同名文件存在\n请选择另一个目录或者另一个文件名试试")
                : kSameName);
        return;
    }
    // The row is looked up by rec_path_. If it is no longer in the list, nothing is moved.
    const int index = index_of_path(rec_path_);
    // rec_path_ follows the moved file, so a later save or delete of this recording finds it.
    if (index >= 0 && change_info(name, folder, save_dlg_->category(), index))
        rec_path_ = target;
}

// Deletes the just-finished recording: the list row, its id, the file on disk and the store row
// rec_id_. A failing file removal is ignored. Unlike delete_selected, this also removes the file.
void CVidWnd::on_save_delete() {
    save_dlg_->hide();
    const int index = index_of_path(rec_path_);
    if (index < 0)
        return;
    list_->delete_item(index);
    ids_.erase(ids_.begin() + index);
    std::error_code ignored;
    std::filesystem::remove(rec_path_, ignored);
    store_.remove(rec_id_);
}

// Looks up the store row by the item's id and moves the file only when the target differs. It then
// refreshes the list texts and the item's path and updates the store. For name "a", folder "/v/"
// and category 1, the target is "/v/a.flv" with type CResSqlite::category(1). It returns false
// when there is no row or the move fails, leaving the list as it was.
bool CVidWnd::change_info(const QString& name, const std::string& folder, int category, int index) {
    const int64_t id = item_id(index);
    const auto row = store_.query(id);
    if (!row)
        return false;
    const std::string target = folder + name.toStdString() + ".flv";
    if (target != row->file_path && !lumo_move_file(row->file_path, target)) {
        lumo_trace("CVidWnd::changeInfoOfLastRecFile 更改文件信息失败");
        return false;
    }
    const std::string type = CResSqlite::category(category);
    const std::string title = name.toStdString();
    // The size is read again from the target file after the move.
    list_->set_item_text(index, 1, lumo_record_size_text(type, size_kb(target)));
    list_->set_item_text(index, 2, lumo_record_length_text(title, row->file_time));
    // The item data is the path that index_of_path and play_item use, so it must follow the move.
    list_->set_item_data(index, QString::fromStdString(target));
    // A move keeps the file's bytes, so its MD5 stays.
    return store_.update(id, title, target, type, row->md5);
}

// Stops the preview, then opens the rename dialog with the title taken from the item's path and
// the item's category index.
void CVidWnd::edit_selected() {
    const int index = selected_index();
    if (index < 0)
        return;
    preview_->stop();
    const std::string path = list_->item_data(index).toStdString();
    const std::string title = lumo_record_title_of(path);
    if (title.empty()) {
        lumo_trace("vid rename : path is invalid");
        return;
    }
    const std::string type = store_.category_of(item_id(index));
    int category = 0;
    // Maps the stored category text to an index from 0 to 2. No match leaves 0, and if several
    // match, the last one wins.
    for (int i = 0; i < 3; ++i) {
        if (type == CResSqlite::category(i))
            category = i;
    }
    // The index is kept for on_rename_ok, which checks it against the list size because the list
    // can change while the dialog is open.
    rename_index_ = index;
    rename_dlg_->show_for(QString::fromStdString(title), category, &window_);
}

// Checks the name and the kept index, keeps the file in its own folder, refuses a name already
// taken there and applies the change through change_info.
void CVidWnd::on_rename_ok() {
    rename_dlg_->hide();
    const QString name = rename_dlg_->name();
    if (!lumo_valid_record_name(name)) {
        box(QString(), QStringLiteral("文件名不能为空"));
        return;
    }
    if (rename_index_ < 0 || rename_index_ >= list_->count())
        return;
    const std::string path = list_->item_data(rename_index_).toStdString();
    const std::string folder = lumo_folder_of(path) + "/";
    const std::string target = folder + name.toStdString() + ".flv";
    if (target != path && std::filesystem::exists(target)) {
        box(QString(), kSameName);
        return;
    }
    change_info(name, folder, rename_dlg_->category(), rename_index_);
}

// Removes the store row, the list row and the id at the same index; the file stays on disk. The
// path is read first because the row's data is gone after delete_item. The preview stops only if
// the deleted item is the one playing.
void CVidWnd::delete_selected() {
    const int index = selected_index();
    if (index < 0)
        return;
    const std::string path = list_->item_data(index).toStdString();
    store_.remove(item_id(index));
    list_->delete_item(index);
    ids_.erase(ids_.begin() + index);
    if (preview_->active() && path == playing_path_)
        preview_->stop();
}

// Stops a running recording first, then removes every list row, id and store row. The files stay
// on disk.
void CVidWnd::clear_all() {
    if (recording_)
        stop_recording();
    list_->delete_all();
    ids_.clear();
    store_.remove_all();
    preview_->stop();
}

void CVidWnd::open_selected_folder() {
    const int index = selected_index();
    if (index >= 0)
        lumo_open_folder(lumo_folder_of(list_->item_data(index).toStdString()));
}

// Refused while live or while recording. The camera is closed before the gap check, so even a
// dropped request closes it. A request within kPreviewGapMs of the last accepted one is dropped.
// previewed_once_ lets the first request through whatever last_preview_ms_ holds. With nothing
// selected, play_item(-1) returns false.
void CVidWnd::preview_selected() {
    if (window_.logged_in()) {
        box(QStringLiteral("预览提示"), QStringLiteral("亲 若想预览，请在非开播状态下进行"));
        return;
    }
    if (recording_) {
        box(QStringLiteral("预览提示"), QStringLiteral("亲 若想预览，请在非录制状态下进行"));
        return;
    }
    if (window_.camera().is_open())
        window_.camera().close();
    const uint32_t now = lumo_time_ms();
    if (previewed_once_ && lumo_elapsed_ms(last_preview_ms_, now) < kPreviewGapMs)
        return;
    previewed_once_ = true;
    last_preview_ms_ = now;
    lumo_trace("-- %u\n", now);
    play_item(selected_index());
}

// Returns false for a bad index, a missing file or a refused start. On success it marks the row
// and remembers the path, so play_next can find the item's position.
bool CVidWnd::play_item(int index) {
    if (index < 0 || index >= list_->count())
        return false;
    const std::string path = list_->item_data(index).toStdString();
    if (!std::filesystem::exists(path) || !preview_->start(path))
        return false;
    list_->clear_markers();
    list_->set_marker(
        index, lumo_art::button_face(lumo_art::Glyph::record, QString(),
                                     QSize(CSCGUIListCtrl::kCheckSize, CSCGUIListCtrl::kCheckSize),
                                     false));
    playing_path_ = path;
    return true;
}

// Plays the first item after the current one that starts, skipping any that fail. For example, if
// row 2 is playing and row 3's file is missing, row 4 plays. If the playing path is not in the
// list (index -1) or no later item plays, the preview stops.
void CVidWnd::play_next() {
    const int index = index_of_path(playing_path_);
    for (int next = index + 1; index >= 0 && next < list_->count(); ++next) {
        if (play_item(next))
            return;
    }
    preview_->stop();
}

void CVidWnd::on_preview_stopped() {
    list_->clear_markers();
    playing_path_.clear();
}

// Linear search over the item paths. It returns the first match, or -1.
int CVidWnd::index_of_path(const std::string& path) const {
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item_data(i).toStdString() == path)
            return i;
    }
    return -1;
}

// Sends the selected recording's store row to the upload program's window. If the window is
// already there, the loop finds it on its first lookup. Otherwise the program is started and the
// window is polled for up to 3 seconds. A missing window, file, row or a path that is too long
// ends the call without sending.
void CVidWnd::upload_selected() {
    const int index = selected_index();
    if (index < 0)
        return;
    bool found = lumo_find_window(kUploadWindow);
    // Started by name: the program folder, the current folder, then $PATH. A program that
    // could not be started is not waited for.
    if (!found && lumo_start_process(kUploadProgram) < 0) {
        lumo_trace("create process[%s] error:%d", kUploadProgram, errno);
    } else {
        for (int i = 0; i < kUploadWaitTries && !(found = lumo_find_window(kUploadWindow)); ++i)
            QThread::msleep(kUploadWaitMs);
    }
    if (!found) {
        lumo_notify(QStringLiteral("亲，调用上传程序失败"));
        return;
    }
    const std::string path = list_->item_data(index).toStdString();
    if (!std::filesystem::exists(path)) {
        lumo_trace("upload file is not exists:%s", path.c_str());
        return;
    }
    const auto row = store_.query(item_id(index));
    if (!row)
        return;
    CUploadRecord record;
    if (!lumo_upload_record(*row, record)) {
        lumo_trace("upload file path is too long:%s", row->file_path.c_str());
        return;
    }
    // The record is copied to the window as a block of sizeof record bytes. A failure is only
    // traced.
    if (lumo_send_copy_data(kUploadWindow, 0, &record, sizeof record) != 0)
        lumo_trace("upload record not sent to %s error:%d", kUploadWindow, errno);
}
