/*
 * Builds four settings pages with fixed geometry. The volume page fills the output list from the
 * playback devices once, at construction. It fills the input list from the service only in reread.
 * It stores the chosen indexes and the denoise flag in the ini settings, and sends the
 * noise-reduction record through the bridge at start and on each toggle. The KTV page only marks
 * one of two buttons. The path page stores a chosen folder with a trailing slash and shows both
 * stored paths. The about page shows fixed text.
 */
#include "panels/setting_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QProgressBar>
#include <algorithm>
#include <cstring>

#include "app/trace.h"
#include "bridge/service_bridge.h"
#include "controls/z_button_ex.h"
#include "lumo_sound_playback.h"
#include "panels/panel_style.h"
#include "settings/ini_config.h"
#include "ui/art.h"
#include "ui/notifier.h"

namespace {

// Width of one device name in the array the service fills.
constexpr int kNameBytes = 260;

QLabel* page_label(QWidget* parent, const QString& text, int left, int top, int width) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(left, top, width, 24);
    return label;
}

// The stored index when it lies in the list, else the first entry.
void select_stored(QComboBox& list, int stored) {
    // A stored 3 with two entries, or a stored -1, selects entry 0.
    list.setCurrentIndex(stored >= 0 && stored < list.count() ? stored : 0);
}

}  // namespace

CSettingVolWnd::CSettingVolWnd(CServiceBridge& bridge, CIniConfig& settings, QWidget* parent)
    : CLUMODlg(parent),
      bridge_(bridge),
      settings_(settings),
      inputs_(new QComboBox(this)),
      meter_(new QProgressBar(this)),
      outputs_(new QComboBox(this)),
      denoise_(new QCheckBox(QStringLiteral("降噪"), this)) {
    lumo_panel_style(*this);
    page_label(this, QStringLiteral("麦克风"), 0, 0, 80);
    inputs_->setObjectName(QStringLiteral("audio_inputs"));
    inputs_->setGeometry(80, 0, 330, 26);
    meter_->setObjectName(QStringLiteral("level_meter"));
    meter_->setRange(0, kLevelMax);
    meter_->setValue(0);
    meter_->setTextVisible(false);
    meter_->setGeometry(80, 36, 330, 12);
    page_label(this, QStringLiteral("扬声器"), 0, 60, 80);
    outputs_->setObjectName(QStringLiteral("audio_outputs"));
    outputs_->setGeometry(80, 60, 330, 26);
    denoise_->setGeometry(80, 100, 120, 26);
    for (const std::string& name : lumo_sound_list_playback_devices())
        outputs_->addItem(QString::fromStdString(name).left(128));
    // The output list is built only here; reread reselects it but never refills it.
    select_stored(*outputs_, settings_.get(CIniKey::audio_output));
    denoise_->setChecked(settings_.get(CIniKey::denoise) == 1);
    // A stored denoise of 1 is sent at once so the service matches the ini before any click; a
    // stored 0 sends nothing.
    if (settings_.get(CIniKey::denoise) == 1)
        send_noise_reduction();

    connect(inputs_, &QComboBox::activated, this, [this](int index) {
        // Choosing the already stored input neither writes nor signals, so input_changed fires
        // only on a real change.
        if (index == settings_.get(CIniKey::audio_input))
            return;
        settings_.set(CIniKey::audio_input, index);
        emit input_changed();
    });
    connect(outputs_, &QComboBox::activated, this,
            [this](int index) { settings_.set(CIniKey::audio_output, index); });
    connect(denoise_, &QCheckBox::clicked, this, [this](bool on) {
        settings_.set(CIniKey::denoise, on ? 1 : 0);
        send_noise_reduction();
    });
}

void CSettingVolWnd::send_noise_reduction() {
    // The record carries 0 when denoise is stored as 1 and 1 otherwise. It reads the ini after the
    // click handler has stored the new value.
    bridge_.send_record(LUMO_UI_NOISE_REDUCTION,
                        lumo_int_record{settings_.get(CIniKey::denoise) == 1 ? 0 : 1});
}

void CSettingVolWnd::reread() {
    // Zeroed so a name the service leaves unwritten reads as empty.
    char names[kMaxInputs][kNameBytes] = {};
    int count = kMaxInputs;
    // count goes in as the capacity; with no service or a non-zero result the list ends up empty.
    if (bridge_.service() == nullptr || bridge_.service()->getInputAudioDev(names, &count) != 0)
        count = 0;
    // A count above 10 from the service is capped so the loop stays inside names.
    count = std::min(count, kMaxInputs);
    lumo_trace("------------------%d-----------\n", count);
    inputs_->clear();
    for (int i = 0; i < count; ++i)
        inputs_->addItem(
            QString::fromUtf8(names[i], static_cast<int>(strnlen(names[i], kNameBytes))));
    // Selection is redone from the ini after the refill, since clearing the inputs dropped it.
    select_stored(*inputs_, settings_.get(CIniKey::audio_input));
    select_stored(*outputs_, settings_.get(CIniKey::audio_output));
}

void CSettingVolWnd::show_level(int level) {
    // Levels arriving while the page is hidden are dropped; 70000 shows as 32767 and -5 as 0.
    if (isVisible())
        meter_->setValue(std::clamp(level, 0, kLevelMax));
}

CSettingKtv::CSettingKtv(QWidget* parent)
    : CLUMODlg(parent), studio_(new CZButtonEx(this)), ktv_(new CZButtonEx(this)) {
    lumo_panel_style(*this);
    const QSize face(150, 90);
    studio_->set_images(
        lumo_art::button_face(lumo_art::Glyph::studio, QStringLiteral("录音棚模式"), face, false),
        lumo_art::button_face(lumo_art::Glyph::studio, QStringLiteral("录音棚模式"), face, true));
    ktv_->set_images(
        lumo_art::button_face(lumo_art::Glyph::ktv, QStringLiteral("ktv模式"), face, false),
        lumo_art::button_face(lumo_art::Glyph::ktv, QStringLiteral("ktv模式"), face, true));
    studio_->setObjectName(QStringLiteral("studio_radio"));
    ktv_->setObjectName(QStringLiteral("ktv_radio"));
    studio_->move(40, 20);
    ktv_->move(230, 20);
    connect(studio_, &CZButtonEx::clicked, this, [this] { show_mode(1); });
    connect(ktv_, &CZButtonEx::clicked, this, [this] { show_mode(2); });
    show_mode(1);
}

void CSettingKtv::show_mode(int mode) {
    // Any value but 2 counts as studio, so 0 or 3 marks studio.
    mode_ = mode == 2 ? 2 : 1;
    studio_->set_check(mode_ == 1);
    ktv_->set_check(mode_ == 2);
}

CSettingPath::CSettingPath(CIniConfig& settings, QWidget* parent)
    : CLUMODlg(parent),
      settings_(settings),
      video_(page_label(this, QString(), 80, 10, 250)),
      picture_(page_label(this, QString(), 80, 60, 250)),
      chooser_([this](const QString& title, const QString& start) {
          return QFileDialog::getExistingDirectory(this, title, start);
      }) {
    lumo_panel_style(*this);
    page_label(this, QStringLiteral("录像目录"), 0, 10, 80);
    page_label(this, QStringLiteral("海报目录"), 0, 60, 80);
    for (const bool video : {true, false}) {
        CZButtonEx* change = lumo_text_button(this, QStringLiteral("更改"), QSize(70, 26));
        change->setObjectName(video ? QStringLiteral("change_video")
                                    : QStringLiteral("change_picture"));
        change->move(340, video ? 10 : 60);
        // video is captured by value, so each button keeps its own flag; this->change is needed
        // because change names the local button here.
        connect(change, &CZButtonEx::clicked, this, [this, video] { this->change(video); });
    }
    reread();
}

void CSettingPath::reread() {
    video_->setText(QString::fromStdString(settings_.text(CIniText::video_path)));
    picture_->setText(QString::fromStdString(settings_.text(CIniText::picture_path)));
}

void CSettingPath::change(bool video) {
    const CIniText key = video ? CIniText::video_path : CIniText::picture_path;
    QString folder = chooser_(QStringLiteral("请选择需要更换的目录："),
                              QString::fromStdString(settings_.text(key)));
    // Cancelling gives an empty string and leaves the stored folder unchanged.
    if (folder.isEmpty())
        return;
    // /r/x becomes /r/x/, while /r/x/ stays as it is.
    if (!folder.endsWith('/'))
        folder += '/';
    settings_.set_text(key, folder.toStdString());
    reread();
}

CSettingAbout::CSettingAbout(QWidget* parent) : CLUMODlg(parent) {
    lumo_panel_style(*this);
    auto* text = new QLabel(this);
    text->setGeometry(0, 0, 420, 160);
    text->setWordWrap(true);
    text->setText(QString::fromUtf8(LUMO_DISPLAY_NAME) +
                  QStringLiteral(" 版本 1.0.108\n\n直播助手: 摄像头美颜、字幕、特效图片、音效、"
                                 "伴奏与录制, 一键开播。\n\n祝您直播愉快!"));
}
