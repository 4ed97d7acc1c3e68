// CTransportBar: the bar under the preview, shared by music progress and recording playback:
// stop button, progress slider 0..500, time text "mm:ss/mm:ss", pause and snapshot buttons
// (both hidden except during a file preview). UI thread.
#pragma once

#include <QLabel>
#include <QString>

#include "ui/lumo_dlg.h"

class CZButtonEx;
class QSlider;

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

    // Shows a position: the slider always, the text only when the whole seconds changed.
    void show_progress(int position_ms, int length_ms);
    // Back to 0 and "00:00/00:00".
    void clear();
    // File preview controls (pause, snapshot) shown or hidden; the stop button moves with them.
    void set_file_controls(bool shown);

    int position() const;
    QString time_text() const { return time_->text(); }
    CZButtonEx& stop_button() { return *stop_; }
    CZButtonEx& pause_button() { return *pause_; }
    CZButtonEx& snapshot_button() { return *snapshot_; }

signals:
    void stop_clicked();
    void pause_clicked();
    void snapshot_clicked();
    // The presenter dragged the slider to position (0..500).
    void seek(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CZButtonEx* stop_;
    CZButtonEx* pause_;
    CZButtonEx* snapshot_;
    QSlider* slider_;
    QLabel* time_;
    int shown_seconds_ = -1;
};
