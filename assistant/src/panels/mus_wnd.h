// CMusWnd: the music panel, the presenter's play list of MP3 songs (kept in CMusHistory).
//
// Two lists of the same columns (check box, name, length): the main list with every song and
// the results list that replaces it while the search box holds text (case-sensitive part of the
// name). ADD picks MP3 files, DELETE removes the checked songs of the list shown, CLEAR empties
// everything; the context menu plays, deletes, opens the song's folder, picks the play mode or
// empties the list; a double-click plays. Playing a song opens the camera first, sends the song
// with its lyrics (the same path with ".lrc" for the ".mp3" ending, when that file exists) and
// marks the song in the lists. When a song ends the main window asks for the next one, which
// the play mode decides (play_order.h). Song lengths are read on a job thread. UI thread.
#pragma once

#include <QStringList>
#include <random>
#include <string>

#include "panels/play_order.h"
#include "ui/job_thread.h"
#include "ui/lumo_dlg.h"

class ClumoAssistantDlg;
class CMusHistory;
class CSCGUIListCtrl;
class CZButtonEx;
class QLineEdit;
class QMenu;

class CMusWnd : public CLUMODlg {
    Q_OBJECT
public:
    // The panel connects itself to the window's music requests (stop, next song, restart).
    CMusWnd(ClumoAssistantDlg& window, CMusHistory& history, QWidget* parent = nullptr);
    ~CMusWnd() override;

    // ADD without its dialog: the files chosen.
    void add_files(const QStringList& files);
    // DELETE: the checked songs of the list shown.
    void delete_checked();
    // Context "删除": the selected song of the list shown.
    void delete_selected();
    // CLEAR: music stopped, both lists, the search box and the store emptied.
    void clear_all();
    void set_mode(CPlayMode mode);
    CPlayMode mode() const { return mode_; }
    // Plays the song at `index` of the list shown (context "播放", double-click).
    void play_item(int index);
    // The song ended: plays the next one by the play mode.
    void play_next();
    // Stops the music (the main window's stop).
    void stop();
    // Plays the current song again (after a microphone restart).
    void restart();

    const std::string& current_song() const { return current_; }
    bool searching() const;
    CSCGUIListCtrl& main_list() { return *main_list_; }
    CSCGUIListCtrl& results_list() { return *results_; }
    CSCGUIListCtrl& shown_list();
    QLineEdit& search_box() { return *search_; }
    CZButtonEx& mode_button(CPlayMode mode);
    QMenu& context_menu() { return *context_; }
    QMenu& mode_menu() { return *mode_menu_; }
    // True when no song length is being read (tests wait on it).
    bool lengths_read() const { return lengths_.idle(); }

    // The lyrics file of a song: the song's ".mp3" ending replaced by ".lrc" when that file
    // exists, else empty.
    static std::string lyrics_of(const std::string& song);
    // The length column's text of a length in milliseconds ("%d:%d"; -1 counts as 0).
    static QString length_text(int length_ms);

private:
    void build_lists();
    void build_buttons();
    void build_menus();
    void choose_files();
    void on_search(const QString& text);
    int add_item(CSCGUIListCtrl& list, const std::string& path);
    void read_length(const std::string& path);
    void show_length(const std::string& path, int length_ms);
    void play(const std::string& path);
    void mark_playing(const std::string& path);
    void open_folder();
    void sync_check(int result_index);
    int selected_index();

    ClumoAssistantDlg& window_;
    CMusHistory& history_;
    QLineEdit* search_;
    CSCGUIListCtrl* main_list_ = nullptr;
    CSCGUIListCtrl* results_ = nullptr;
    CZButtonEx* mode_buttons_[4] = {};
    QMenu* context_ = nullptr;
    QMenu* mode_menu_ = nullptr;
    CPlayMode mode_ = CPlayMode::in_order;
    std::string current_;
    std::mt19937 random_;
    CJobThread lengths_{"mus-length"};
};
