/*
 * Keeps the music panel's two lists and drives playback through the bridge. The main list mirrors
 * the history store; a filtered result list replaces it while the search box has text. Rows are
 * keyed by the path stored as item data, so find_path matches a row in one list to the same song
 * in the other. Deletes, checks and the playing marker are carried across by path. Song lengths go
 * through lengths_ and are written back by path. play sends only once the camera is open, and
 * play_next chooses the next row of the shown list by play mode.
 */
#include "panels/mus_wnd.h"

#include <QCursor>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/trace.h"
#include "bridge/service_bridge.h"
#include "controls/gui_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "lumo_assistant.h"
#include "lumo_process.h"
#include "panels/panel_style.h"
#include "settings/ini_config.h"
#include "stores/mus_history.h"
#include "ui/art.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/music_watchdog.h"
#include "ui/notifier.h"

namespace {

// Column 0 holds the check and the playing marker, column 1 the file name, column 2 the length
// text.
constexpr int kNameColumn = 1;
constexpr int kLengthColumn = 2;
const QSize kButtonSize(64, 28);

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool is_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// A path with no slash comes back whole; one ending in a slash gives an empty name.
std::string file_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Linear search for the exact path, returning the first match or -1.
int find_path(const CSCGUIListCtrl& list, const std::string& path) {
    const QString wanted = QString::fromStdString(path);
    for (int i = 0; i < list.count(); ++i) {
        if (list.item_data(i) == wanted)
            return i;
    }
    return -1;
}

// The playing marker: a small lit triangle.
QPixmap playing_marker() {
    QPixmap marker(12, 12);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lumo_art::kAccent);
    painter.drawPolygon(QPolygonF({QPointF(2, 1), QPointF(11, 6), QPointF(2, 11)}));
    return marker;
}

CZButtonEx* text_button(QWidget* parent, const QString& caption, const char* name) {
    auto* button = new CZButtonEx(parent);
    button->set_images(lumo_art::button_face(lumo_art::Glyph::none, caption, kButtonSize, false));
    // The caller may overwrite this object name, as the mode buttons do.
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

}  // namespace

CMusWnd::CMusWnd(ClumoAssistantDlg& window, CMusHistory& history, QWidget* parent)
    : CLUMODlg(parent),
      window_(window),
      history_(history),
      search_(new QLineEdit(this)),
      random_(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count())) {
    lumo_panel_style(*this);
    search_->setObjectName(QStringLiteral("music_search"));
    search_->setPlaceholderText(QStringLiteral("搜索"));
    search_->setGeometry(10, 10, 290, 26);
    connect(search_, &QLineEdit::textChanged, this, &CMusWnd::on_search);
    build_lists();
    build_buttons();
    build_menus();
    // The stored mode is cast without a check; set_mode indexes mode_buttons_ with mode - 1, so it
    // expects 1..4.
    set_mode(lumo_play_mode(window_.settings().get(CIniKey::music_mode)));

    const std::string& last = window_.settings().text(CIniText::last_song);
    int last_index = -1;
    for (const std::string& song : history_.songs()) {
        // add_item scrolls to every row it adds, so the last one ends in view unless the stored
        // last song is found and scrolled to below.
        const int index = add_item(*main_list_, song);
        if (song == last)
            last_index = index;
    }
    if (last_index >= 0)
        main_list_->scrollToItem(main_list_->topLevelItem(last_index));

    connect(&window_, &ClumoAssistantDlg::music_stop_requested, this, &CMusWnd::stop);
    connect(&window_, &ClumoAssistantDlg::music_over, this, &CMusWnd::play_next);
    connect(&window_, &ClumoAssistantDlg::music_restart_requested, this, &CMusWnd::restart);
}

CMusWnd::~CMusWnd() {
    // lengths_ is stopped first, while the lists that show_length writes to still exist.
    lengths_.stop();
}

void CMusWnd::build_lists() {
    main_list_ = new CSCGUIListCtrl(this);
    results_ = new CSCGUIListCtrl(this);
    main_list_->setObjectName(QStringLiteral("music_list"));
    results_->setObjectName(QStringLiteral("music_results"));
    // Both lists share the same columns and the same place; only one is visible at a time.
    for (CSCGUIListCtrl* list : {main_list_, results_}) {
        list->insert_column(0, QString(), 20, Qt::AlignCenter);
        list->insert_column(kNameColumn, QStringLiteral("名称"), 230);
        list->insert_column(kLengthColumn, QStringLiteral("时间"), 40);
        list->setGeometry(10, 44, 290, 340);
        connect(list, &CSCGUIListCtrl::item_double_clicked, this, &CMusWnd::play_item);
    }
    // Only the result list passes its checks on, to the main list. Main-list checks are copied
    // into the results when a search is built.
    connect(results_, &CSCGUIListCtrl::check_toggled, this, &CMusWnd::sync_check);
    results_->hide();
}

void CMusWnd::build_buttons() {
    auto* add = text_button(this, QStringLiteral("ADD"), "music_add");
    auto* clear = text_button(this, QStringLiteral("CLEAR"), "music_clear");
    auto* remove = text_button(this, QStringLiteral("DELETE"), "music_delete");
    add->move(10, 396);
    clear->move(80, 396);
    remove->move(150, 396);
    connect(add, &CZButtonEx::clicked, this, &CMusWnd::choose_files);
    connect(clear, &CZButtonEx::clicked, this, &CMusWnd::clear_all);
    connect(remove, &CZButtonEx::clicked, this, &CMusWnd::delete_checked);
    // Four mode buttons stacked at one spot; set_mode shows only the current one, and each opens
    // the mode menu at the cursor.
    for (int i = 0; i < 4; ++i) {
        const QString name = QString::fromUtf8(lumo_play_mode_name(static_cast<CPlayMode>(i + 1)));
        mode_buttons_[i] = text_button(this, name, "music_mode");
        mode_buttons_[i]->setObjectName(QStringLiteral("music_mode_%1").arg(i + 1));
        mode_buttons_[i]->move(226, 396);
        mode_buttons_[i]->hide();
        connect(mode_buttons_[i], &CZButtonEx::clicked, this,
                [this] { mode_menu_->popup(QCursor::pos()); });
    }
}

void CMusWnd::build_menus() {
    context_ = new QMenu(this);
    connect(context_->addAction(QStringLiteral("播放")), &QAction::triggered, this,
            [this] { play_item(selected_index()); });
    connect(context_->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &CMusWnd::delete_selected);
    connect(context_->addAction(QStringLiteral("打开文件所在文件夹")), &QAction::triggered, this,
            &CMusWnd::open_folder);
    mode_menu_ = new QMenu(QStringLiteral("播放模式"), this);
    for (int i = 0; i < 4; ++i) {
        const auto mode = static_cast<CPlayMode>(i + 1);
        connect(mode_menu_->addAction(QString::fromUtf8(lumo_play_mode_name(mode))),
                &QAction::triggered, this, [this, mode] { set_mode(mode); });
    }
    context_->addMenu(mode_menu_);
    connect(context_->addAction(QStringLiteral("删除列表")), &QAction::triggered, this,
            &CMusWnd::clear_all);
    // One context menu serves both lists; its actions act on the list shown at the time.
    main_list_->set_context_menu(context_);
    results_->set_context_menu(context_);
}

void CMusWnd::choose_files() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QString(), QString(), QStringLiteral("音乐文件(*.mp3)"),
                                      nullptr, QFileDialog::ReadOnly);
    add_files(files);
}

// Negative lengths show as 0:0, and seconds are not zero-padded: 65000 ms gives 65000/60000 = 1
// and (65000/1000)%60 = 5, shown as 1:5.
QString CMusWnd::length_text(int length_ms) {
    const int ms = length_ms < 0 ? 0 : length_ms;
    return QStringLiteral("%1:%2").arg(ms / 60000).arg((ms / 1000) % 60);
}

// Only paths ending in .mp3 (case-sensitive) look for lyrics: /a/b.mp3 gives /a/b.lrc when that
// file exists, else an empty string. A bare .mp3 fails the size check.
std::string CMusWnd::lyrics_of(const std::string& song) {
    static const std::string kSongEnding = ".mp3";
    if (song.size() <= kSongEnding.size() ||
        song.compare(song.size() - kSongEnding.size(), kSongEnding.size(), kSongEnding) != 0)
        return {};
    const std::string lyrics = song.substr(0, song.size() - kSongEnding.size()) + ".lrc";
    return is_file(lyrics) ? lyrics : std::string();
}

int CMusWnd::add_item(CSCGUIListCtrl& list, const std::string& path) {
    // The path goes in as item data, the key every later lookup uses; the length column stays
    // empty until the read comes back.
    const int index = list.insert_item(list.count(), QString(), QString::fromStdString(path));
    list.set_item_text(index, kNameColumn, QString::fromStdString(file_name(path)));
    list.scrollToItem(list.topLevelItem(index));
    read_length(path);
    return index;
}

void CMusWnd::read_length(const std::string& path) {
    // The result is applied by path, not row, so it lands correctly after rows move; a song
    // removed meanwhile is simply not found.
    lengths_.post<int>(
        this, [path] { return get_music_file_duration(path.c_str()); },
        [this, path](int length_ms) { show_length(path, length_ms); });
}

void CMusWnd::show_length(const std::string& path, int length_ms) {
    for (CSCGUIListCtrl* list : {main_list_, results_}) {
        const int index = find_path(*list, path);
        if (index >= 0)
            list->set_item_text(index, kLengthColumn, length_text(length_ms));
    }
}

void CMusWnd::add_files(const QStringList& files) {
    for (const QString& file : files) {
        const std::string path = file.toStdString();
        // While searching, a new file joins the results even when it does not match the search
        // text, but never twice.
        if (searching() && find_path(*results_, path) < 0)
            add_item(*results_, path);
        // The main list gets the row only when history_.add accepts the path.
        if (history_.add(path))
            add_item(*main_list_, path);
    }
}

bool CMusWnd::searching() const {
    return !search_->text().isEmpty();
}

CSCGUIListCtrl& CMusWnd::shown_list() {
    return searching() ? *results_ : *main_list_;
}

// Every change of text rebuilds the results from the main list, keeping names that contain the
// text, case-sensitive, with their length, check and marker. An empty text only swaps the lists
// back, and the stale results wait for the next search.
void CMusWnd::on_search(const QString& text) {
    if (text.isEmpty()) {
        results_->hide();
        main_list_->show();
        return;
    }
    results_->delete_all();
    for (int i = 0; i < main_list_->count(); ++i) {
        if (!main_list_->item_text(i, kNameColumn).contains(text, Qt::CaseSensitive))
            continue;
        const int index =
            results_->insert_item(results_->count(), QString(), main_list_->item_data(i));
        for (int column : {kNameColumn, kLengthColumn})
            results_->set_item_text(index, column, main_list_->item_text(i, column));
        results_->set_check(index, main_list_->check(i));
        if (main_list_->has_marker(i))
            results_->set_marker(index, playing_marker());
    }
    main_list_->hide();
    results_->show();
}

void CMusWnd::delete_checked() {
    CSCGUIListCtrl& list = shown_list();
    // From the end, so that removing an item moves none that is still to be looked at.
    for (int i = list.count() - 1; i >= 0; --i) {
        if (!list.check(i))
            continue;
        const std::string path = list.item_data(i).toStdString();
        // The song being played is stopped before its row goes.
        if (path == current_ && window_.bridge().music_playing())
            window_.stop_music();
        list.delete_item(i);
        history_.remove(path);
        // A result row is also removed from the main list. When not searching, results_ is hidden
        // and rebuilt on the next search, so it is left as it is.
        if (&list == results_) {
            const int in_main = find_path(*main_list_, path);
            if (in_main >= 0)
                main_list_->delete_item(in_main);
        }
    }
}

// Row of the current item in the shown list, -1 when there is none.
int CMusWnd::selected_index() {
    CSCGUIListCtrl& list = shown_list();
    return list.currentItem() ? list.indexOfTopLevelItem(list.currentItem()) : -1;
}

void CMusWnd::delete_selected() {
    const int index = selected_index();
    if (index < 0)
        return;
    CSCGUIListCtrl& list = shown_list();
    const std::string path = list.item_data(index).toStdString();
    list.delete_item(index);
    if (&list == results_) {
        const int in_main = find_path(*main_list_, path);
        if (in_main >= 0)
            main_list_->delete_item(in_main);
    }
    history_.remove(path);
    // Unlike delete_checked, playback is stopped here after the row and history entry are gone.
    if (window_.bridge().music_playing() && path == current_)
        window_.stop_music();
}

// Clearing the search box emits textChanged when it held text, and on_search then shows the main
// list again.
void CMusWnd::clear_all() {
    if (window_.bridge().music_playing())
        window_.stop_music();
    main_list_->delete_all();
    results_->delete_all();
    search_->clear();
    history_.clear();
}

void CMusWnd::open_folder() {
    const int index = selected_index();
    if (index < 0)
        return;
    const std::string path = shown_list().item_data(index).toStdString();
    // The parent folder of the path; a path without a slash passes whole, since substr with npos
    // takes everything.
    lumo_open_folder(path.substr(0, path.find_last_of('/')));
}

CZButtonEx& CMusWnd::mode_button(CPlayMode mode) {
    // mode must be 1..4: mode 1 maps to button 0.
    return *mode_buttons_[static_cast<int>(mode) - 1];
}

void CMusWnd::set_mode(CPlayMode mode) {
    for (CZButtonEx* button : mode_buttons_)
        button->hide();
    mode_ = mode;
    mode_button(mode).show();
    // The mode is stored, so the next panel starts with it.
    window_.settings().set(CIniKey::music_mode, static_cast<int>(mode));
}

void CMusWnd::sync_check(int result_index) {
    // Copies the toggled result row's check to the row with the same path in the main list.
    const int in_main = find_path(*main_list_, results_->item_data(result_index).toStdString());
    if (in_main >= 0)
        main_list_->set_check(in_main, results_->check(result_index));
}

void CMusWnd::play_item(int index) {
    CSCGUIListCtrl& list = shown_list();
    if (index < 0 || index >= list.count())
        return;
    // current_ is set before play, so play_next and restart use it even when playing fails.
    current_ = list.item_data(index).toStdString();
    play(current_);
}

void CMusWnd::play(const std::string& path) {
    CServiceBridge& bridge = window_.bridge();
    // The song is remembered as the last one even when it then fails to play.
    window_.settings().set_text(CIniText::last_song, path);
    CCameraSwitch& camera = window_.camera();
    // Opens the camera when needed; if it is still closed the song is cancelled with a notice.
    if (!camera.is_open())
        camera.open();
    window_.stop_music();
    const std::string lyrics = lyrics_of(path);
    if (!camera.is_open()) {
        bridge.set_music_playing(false);
        lumo_notify(QStringLiteral("摄像头打开失败, 歌曲播放取消"), this);
        return;
    }
    tLUMO_UI_MUSIC_PLAY record{};
    // A path that would not fit with its terminator is refused rather than cut, while the lyrics
    // path below may be cut by snprintf.
    if (path.size() >= sizeof record.music_path) {
        lumo_trace("-->>> [mus] path too long: %s\n", path.c_str());
        return;
    }
    std::snprintf(record.music_path, sizeof record.music_path, "%s", path.c_str());
    std::snprintf(record.lrc_path, sizeof record.lrc_path, "%s", lyrics.c_str());
    // Only a send result of 0 counts as playing. The flag follows it, and the watchdog and marker
    // are updated only then.
    const bool playing = bridge.send_record(LUMO_UI_MUSIC_PLAY, record) == 0;
    bridge.set_music_playing(playing);
    if (!playing)
        return;
    window_.music_watchdog().on_step();
    lumo_trace("-->>> [mus] play %s -->%s.\n", path.c_str(), lyrics.c_str());
    mark_playing(path);
}

// The marker goes on the song in both lists, so that it stays when the search ends.
void CMusWnd::mark_playing(const std::string& path) {
    for (CSCGUIListCtrl* list : {main_list_, results_}) {
        list->clear_markers();
        const int index = find_path(*list, path);
        if (index >= 0)
            list->set_marker(index, playing_marker());
    }
}

void CMusWnd::play_next() {
    // Works on the shown list, so during a search the next song comes from the results.
    CSCGUIListCtrl& list = shown_list();
    if (list.count() == 0) {
        window_.stop_music();
        return;
    }
    const int current = find_path(list, current_);
    // When current_ is not in the shown list, playback starts again at row 0.
    int next = 0;
    if (current >= 0) {
        next = lumo_next_song(mode_, current, list.count(), [this] { return random_(); });
        lumo_trace(
            "\n\n\t--> GetNextMus [%s] - [%d]\n\n", lumo_play_mode_name(mode_),
            mode_ == CPlayMode::list_loop || mode_ == CPlayMode::repeat_one ? current : next);
    }
    // A negative choice from lumo_next_song ends playback.
    if (next < 0) {
        window_.stop_music();
        return;
    }
    play_item(next);
}

void CMusWnd::stop() {
    CServiceBridge& bridge = window_.bridge();
    lumo_trace("-->>> [mus] stop.\n");
    // Markers are cleared and the flag dropped before the stop record is sent.
    main_list_->clear_markers();
    results_->clear_markers();
    bridge.set_music_playing(false);
    // The stop record is sent only with the camera open, otherwise the result counts as 0. A
    // non-zero result sets the playing flag back on.
    const int result = window_.camera().is_open() ? bridge.send(LUMO_UI_MUSIC_STOP) : 0;
    lumo_trace("SendMsgMusStop -- %s\n", result == 0 ? "close success" : "close failed");
    bridge.set_music_playing(result != 0);
}

void CMusWnd::restart() {
    // Replays current_ from its start; does nothing when no song has been played yet.
    if (!current_.empty())
        play(current_);
}
