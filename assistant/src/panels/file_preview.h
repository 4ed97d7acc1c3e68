// CFilePreview: a recording played back in the main window's preview with the transport bar's
// stop, pause, seek and snapshot. The player's pictures go the way camera pictures go (the
// bridge's mailbox, dropped unless the preview plays); its progress reports are passed to the
// UI thread by the progress rule (CProgressGate). At the end of a file the player is
// destroyed and file_ended() lets the recordings panel play the next one or stop. UI thread,
// except the two player callbacks.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>

#include "lumo_pre_display.h"

class ClumoAssistantDlg;
class CPicSaveAs;

// Which progress reports reach the UI thread: a report goes when the position went back or
// did not move, advanced by 100 ms or more since the last one that went, or is the end.
// Reports with a position past the length never go. Player thread.
class CProgressGate {
public:
    static constexpr int kStepMs = 100;
    bool pass(int position_ms, int length_ms);
    void reset() { last_ = -kStepMs; }

private:
    int last_ = -kStepMs;
};

class CFilePreview : public QObject {
    Q_OBJECT
public:
    explicit CFilePreview(ClumoAssistantDlg& window, QObject* parent = nullptr);
    ~CFilePreview() override;

    bool active() const { return active_; }
    bool has_player() const { return player_ != nullptr; }
    bool paused() const { return paused_; }
    // Plays the file at `path`: nothing (false) when the path is empty or the file is missing or
    // cannot be played. Tells the service (LUMO_UI_PRE_DISPLAY 0) that a file preview runs.
    bool start(const std::string& path);
    // Ends the file preview: LUMO_UI_PRE_DISPLAY 1, player destroyed, transport and preview
    // back to their idle look; stopped() follows. Nothing when no preview is active.
    void stop();
    // The pause button was pressed: pause when it now shows paused, else resume.
    void toggle_pause();
    // The slider was let go at `position` (0..500): seek to position x length / 500000 seconds.
    void seek_to(int position);
    // Saves the shown picture into the picture folder and opens the snapshot dialog for it.
    void snapshot();
    // The open snapshot dialog, or null.
    CPicSaveAs* snapshot_dialog() const { return snapshot_dialog_.data(); }
    int length_ms() const { return length_ms_; }
    int position_ms() const { return position_ms_; }

signals:
    // The file played to its end (the player is already gone).
    void file_ended();
    // The file preview ended (stop()).
    void stopped();

private:
    static int on_picture(void* user, const uint8_t* picture, int length);
    static int on_progress(void* user, int position_ms, int length_ms);
    void show_progress(int position_ms, int length_ms);
    void end_of_file();

    ClumoAssistantDlg& window_;
    std::unique_ptr<lumo_pre_display> player_;
    std::atomic<bool> active_{false};
    // Counts the files started, so that a report of an earlier file is not taken for this one.
    std::atomic<int> file_{0};
    CProgressGate gate_;
    bool paused_ = false;
    int length_ms_ = 0;
    int position_ms_ = 0;
    QPointer<CPicSaveAs> snapshot_dialog_;
};
