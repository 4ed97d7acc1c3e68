/*
 * Runs a file preview. start creates a player whose two callbacks run on the player's threads.
 * on_picture forwards pictures to the bridge, and on_progress filters reports through the gate and
 * queues them to the UI thread tagged with the file count. active_ and file_ are atomics shared by
 * those threads and the UI thread. show_progress drops reports of an earlier file and ends the
 * file when the position equals a non-zero length. stop and end_of_file both destroy the player,
 * but only stop tells the service and clears the preview state.
 */
#include "panels/file_preview.h"

#include <QDateTime>
#include <filesystem>

#include "app/trace.h"
#include "controls/z_button_ex.h"
#include "lumo_clock.h"
#include "panels/pic_save_as.h"
#include "settings/ini_config.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/transport_bar.h"

// Example: last_ starts at -100, so a first report at 0 passes (0 - -100 = 100). A later 50 is
// held, 120 passes, and a report equal to the length passes even if it is under 100 ms after the
// last.
bool CProgressGate::pass(int position_ms, int length_ms) {
    if (length_ms < position_ms)
        return false;
    const bool passes =
        position_ms <= last_ || position_ms - last_ >= kStepMs || position_ms == length_ms;
    if (passes)
        last_ = position_ms;
    return passes;
}

CFilePreview::CFilePreview(ClumoAssistantDlg& window, QObject* parent)
    : QObject(parent), window_(window) {
    CTransportBar& bar = window.transport();
    connect(&bar, &CTransportBar::pause_clicked, this, &CFilePreview::toggle_pause);
    connect(&bar, &CTransportBar::snapshot_clicked, this, &CFilePreview::snapshot);
    connect(&bar, &CTransportBar::seek, this, &CFilePreview::seek_to);
    connect(&window, &ClumoAssistantDlg::file_preview_stop_requested, this, &CFilePreview::stop);
}

CFilePreview::~CFilePreview() {
    // The player's threads end here, before the object they post to.
    player_.reset();
}

bool CFilePreview::start(const std::string& path) {
    if (path.empty() || !std::filesystem::is_regular_file(path))
        return false;
    // The next file of a running preview keeps the preview (and the service's pause) as it is.
    const bool was_active = active_;
    // The old player is destroyed before the gate is reset and file_ is raised. Reports it had
    // already queued carry the old file number and are dropped on arrival.
    player_.reset();
    gate_.reset();
    ++file_;
    active_ = true;
    player_.reset(create_pre_display(&CFilePreview::on_picture, this, &CFilePreview::on_progress));
    window_.set_preview_state(true);
    // On failure active_ goes back to what it was. A running preview stays active with no player;
    // an idle one restores the window's idle state.
    if (player_->open_play(path.c_str()) != 0) {
        player_.reset();
        active_ = was_active;
        if (!was_active)
            window_.set_preview_state(false);
        return false;
    }
    paused_ = false;
    // Only the first file of a preview switches the camera side and sends LUMO_UI_PRE_DISPLAY 0;
    // later files reuse that state.
    if (!was_active) {
        window_.camera().set_file_preview_active(true);
        window_.bridge().send_record(LUMO_UI_PRE_DISPLAY, lumo_int_record{0});
    }
    window_.transport().set_file_controls(true);
    return true;
}

void CFilePreview::stop() {
    if (!active_)
        return;
    // active_ is cleared first, so the player callbacks stop forwarding before the player is
    // destroyed.
    active_ = false;
    window_.bridge().send_record(LUMO_UI_PRE_DISPLAY, lumo_int_record{1});
    window_.camera().set_file_preview_active(false);
    player_.reset();
    paused_ = false;
    length_ms_ = position_ms_ = 0;
    window_.transport().set_file_controls(false);
    window_.transport().clear();
    window_.set_preview_state(false);
    emit stopped();
}

void CFilePreview::toggle_pause() {
    if (!active_ || !player_)
        return;
    // Reads the state from the transport bar, whose button has already changed, instead of
    // flipping paused_ itself.
    paused_ = window_.transport().paused();
    player_->pause(paused_ ? 1 : 0);
}

void CFilePreview::seek_to(int position) {
    if (!active_)
        return;
    // position runs over 0..kRange. With a 500 range, a 200000 ms length and position 250:
    // 250*200000/500000 = 100 s. The 64-bit product keeps long files from overflowing int.
    const int seconds = static_cast<int>(static_cast<int64_t>(position) * length_ms_ /
                                         (CTransportBar::kRange * 1000));
    // After end_of_file the preview is still active but has no player, so seeks are ignored.
    if (!player_)
        return;
    lumo_trace("[%u] ---------------drag begin--------------", lumo_time_ms());
    player_->seek(seconds);
    lumo_trace("[%u] ---------------drag end--------------\n", lumo_time_ms());
}

void CFilePreview::snapshot() {
    if (!active_)
        return;
    const std::string folder = window_.settings().text(CIniText::picture_path);
    if (folder.empty() || !std::filesystem::is_directory(folder))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate d = now.date();
    const QTime t = now.time();
    // The name is built from the UTC time down to milliseconds and appended to folder with no
    // separator added.
    const std::string path =
        folder + QString::asprintf("%d_%d_%d_%d_%d_%d_%d.png", d.year(), d.month(), d.day(),
                                   t.hour(), t.minute(), t.second(), t.msec())
                     .toStdString();
    if (player_)
        player_->save_png(path.c_str());
    // Checking for the file after save_png covers both a missing player and a failed save.
    if (!std::filesystem::exists(path))
        return;
    // Any earlier snapshot dialog is deleted first. The QPointer is null once that dialog is gone,
    // so the delete then does nothing.
    delete snapshot_dialog_.data();
    snapshot_dialog_ = new CPicSaveAs(path, &window_);
    snapshot_dialog_->show_centred(&window_);
}

// Runs on a player thread; user is the CFilePreview given to create_pre_display. Pictures are
// dropped once active_ is false.
int CFilePreview::on_picture(void* user, const uint8_t* picture, int length) {
    auto* self = static_cast<CFilePreview*>(user);
    if (self->active_) {
        CServiceBridge::on_picture(const_cast<uint8_t*>(picture), static_cast<unsigned>(length),
                                   &self->window_.bridge());
    }
    return 0;
}

int CFilePreview::on_progress(void* user, int position_ms, int length_ms) {
    auto* self = static_cast<CFilePreview*>(user);
    if (length_ms < position_ms || !self->active_)
        return 0;
    lumo_trace("[%u]-- %d -- %d\n", lumo_time_ms(), position_ms, length_ms);
    if (!self->gate_.pass(position_ms, length_ms))
        return 0;
    // file_ is captured here and compared again on the UI thread, so a report queued before start
    // moved to another file is ignored.
    const int file = self->file_;
    QMetaObject::invokeMethod(
        self,
        [self, file, position_ms, length_ms] {
            if (file == self->file_)
                self->show_progress(position_ms, length_ms);
        },
        Qt::QueuedConnection);
    return 0;
}

void CFilePreview::show_progress(int position_ms, int length_ms) {
    if (!active_)
        return;
    position_ms_ = position_ms;
    length_ms_ = length_ms;
    window_.transport().show_progress(position_ms, length_ms);
    // A report of 0 with length 0 is not taken as the end.
    if (position_ms == length_ms && position_ms != 0)
        end_of_file();
}

void CFilePreview::end_of_file() {
    // The preview stays active with no player; the service and the window keep the preview state
    // until stop or the next start.
    paused_ = false;
    window_.transport().set_file_controls(false);
    player_.reset();
    emit file_ended();
}
