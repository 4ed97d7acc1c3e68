// CTransportBar: the bar under the preview, shared by music progress and recording playback:
// stop button, progress slider 0..500, time text "mm:ss/mm:ss", pause and snapshot buttons
// (both hidden except during a file preview). The slider asks for a seek once, when the
// presenter lets it go (or moves it by key); while it is held, progress does not move it. The
// pause button shows the pause picture while playing and the play picture while paused.
// UI thread.
#pragma once

#include <QLabel>
#include <QString>

#include "ui/lumo_dlg.h"

class CBitmapSlider;
class CZButtonEx;

// The time text: position and length as "%02d:%02d/%02d:%02d".
QString lumo_progress_text(int position_ms, int length_ms);
// The slider position 0..500 of a position in a length (0 when the length is 0 or shorter).
int lumo_progress_position(int position_ms, int length_ms);

class CTransportBar : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kRange = 500;
    static constexpr int kHeight = 37;

    explicit CTransportBar(QWidget* parent = nullptr);

    // Shows a position: the slider unless it is held or a seek is pending, the text only when
    // the whole seconds changed.
    void show_progress(int position_ms, int length_ms);
    // Back to 0 and "00:00/00:00".
    void clear();
    // File preview controls (pause, snapshot) shown or hidden; the stop button moves with them
    // and the pause button is back in its playing state.
    void set_file_controls(bool shown);
    // The pause button's state: true while paused (it shows the play picture).
    bool paused() const;

    int position() const;
    QString time_text() const { return time_->text(); }
    CZButtonEx& stop_button() { return *stop_; }
    CZButtonEx& pause_button() { return *pause_; }
    CZButtonEx& snapshot_button() { return *snapshot_; }
    CBitmapSlider& slider() { return *slider_; }

signals:
    void stop_clicked();
    // The pause button was pressed; paused() holds its new state.
    void pause_clicked();
    void snapshot_clicked();
    // The presenter let the slider go at position (0..500), or moved it there by key.
    void seek(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CZButtonEx* stop_;
    CZButtonEx* pause_;
    CZButtonEx* snapshot_;
    CBitmapSlider* slider_;
    QLabel* time_;
    int shown_seconds_ = -1;
    // The position the slider was dragged to and not yet asked for (-1: none).
    int pending_ = -1;
};
