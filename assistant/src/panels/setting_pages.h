// The four pages of the settings window: volume (input and output devices, level meter, noise
// reduction), KTV (studio or KTV mode), paths (recording and snapshot folders) and about.
// UI thread.
#pragma once

#include <QLabel>
#include <functional>

#include "ui/lumo_dlg.h"

class CServiceBridge;
class CIniConfig;
class CZButtonEx;
class QCheckBox;
class QComboBox;
class QProgressBar;

class CSettingVolWnd : public CLUMODlg {
    Q_OBJECT
public:
    static constexpr int kMaxInputs = 10;
    static constexpr int kLevelMax = 32767;

    CSettingVolWnd(CServiceBridge& bridge, CIniConfig& settings, QWidget* parent = nullptr);

    // Refills the input list from the service and selects the stored input and output (the
    // first entry when the stored index is past the end).
    void reread();
    // A level for the meter (capped at 32767); taken only while the page is visible.
    void show_level(int level);

    QComboBox& inputs() { return *inputs_; }
    QComboBox& outputs() { return *outputs_; }
    QProgressBar& meter() { return *meter_; }
    QCheckBox& denoise() { return *denoise_; }

signals:
    // Another audio input was chosen: the microphone must be reopened.
    void input_changed();

private:
    void send_noise_reduction();

    CServiceBridge& bridge_;
    CIniConfig& settings_;
    QComboBox* inputs_;
    QProgressBar* meter_;
    QComboBox* outputs_;
    QCheckBox* denoise_;
};

class CSettingKtv : public CLUMODlg {
    Q_OBJECT
public:
    explicit CSettingKtv(QWidget* parent = nullptr);

    // Marks the mode (1 studio, 2 KTV); a click only marks it too.
    void show_mode(int mode);
    int marked_mode() const { return mode_; }
    CZButtonEx& studio_button() { return *studio_; }
    CZButtonEx& ktv_button() { return *ktv_; }

private:
    CZButtonEx* studio_;
    CZButtonEx* ktv_;
    int mode_ = 1;
};

class CSettingPath : public CLUMODlg {
    Q_OBJECT
public:
    // Asks for a folder (title, start folder); empty when none was chosen.
    using folder_chooser = std::function<QString(const QString& title, const QString& start)>;

    CSettingPath(CIniConfig& settings, QWidget* parent = nullptr);

    void reread();
    // Replaces the folder dialog (tests).
    void set_chooser(folder_chooser chooser) { chooser_ = std::move(chooser); }
    // "更改" of the recording (video true) or snapshot folder.
    void change(bool video);
    QString video_folder() const { return video_->text(); }
    QString picture_folder() const { return picture_->text(); }

private:
    CIniConfig& settings_;
    QLabel* video_;
    QLabel* picture_;
    folder_chooser chooser_;
};

class CSettingAbout : public CLUMODlg {
    Q_OBJECT
public:
    explicit CSettingAbout(QWidget* parent = nullptr);
};
