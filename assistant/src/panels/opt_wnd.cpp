/*
 * Builds the video options panel. COptWnd stacks two pages behind two sub-tabs, COptWnd2D and an
 * empty dialog, and passes on the picture page's volume-settings request. COptWnd2D turns its
 * controls into bridge records (thinning, colour balance, mirror) and stored settings (camera
 * index, mirror flip). The camera switch drives it through camera_state, enabling the picture
 * controls only while the camera is open, and a watch on /dev refills the camera list once device
 * changes settle.
 */
#include "panels/opt_wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>

#include "bridge/service_bridge.h"
#include "controls/bitmap_slider.h"
#include "controls/z_button_ex.h"
#include "lumoVideo.h"
#include "panels/panel_style.h"
#include "settings/ini_config.h"
#include "ui/art.h"
#include "ui/camera_switch.h"

namespace {

// The camera list is read into a fixed array this long.
constexpr int kMaxCameras = 16;
// Devices settle a moment after their node appears.
constexpr int kRefillDelayMs = 200;
constexpr int kThinningMax = 100;
constexpr int kColourMax = 255;

}  // namespace

double_rgb_t lumo_colour_balance(int red, int green, int blue) {
    // 0 gives -1.0, 255 gives +1.0, and the middle 128 gives 256/255 - 1, about +0.004, not
    // exactly zero.
    auto component = [](int value) { return value * 2.0 / kColourMax - 1.0; };
    return double_rgb_t{component(red), component(green), component(blue)};
}

COptWnd2D::COptWnd2D(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
                     QWidget* parent)
    : CLUMODlg(parent),
      bridge_(bridge),
      settings_(settings),
      camera_(camera),
      cameras_(new QComboBox(this)),
      camera_box_(new QCheckBox(QStringLiteral("open"), this)),
      volume_settings_(lumo_text_button(this, QStringLiteral("setting vol"), QSize(110, 26))),
      ar_box_(new QCheckBox(QStringLiteral("AR"), this)),
      default_(lumo_text_button(this, QStringLiteral("default"), QSize(90, 26))),
      mirror_(new QCheckBox(QStringLiteral("镜像翻转"), this)) {
    lumo_panel_style(*this);
    cameras_->setObjectName(QStringLiteral("camera_list"));
    cameras_->setGeometry(16, 10, 190, 26);
    camera_box_->setObjectName(QStringLiteral("camera_box"));
    camera_box_->setGeometry(216, 10, 80, 26);
    volume_settings_->setObjectName(QStringLiteral("volume_settings"));
    volume_settings_->move(16, 46);
    ar_box_->setGeometry(216, 46, 80, 26);
    ar_box_->hide();
    thinning_ = make_slider(kThinningMax, 0, 86, QStringLiteral("瘦脸"), &COptWnd2D::send_thinning);
    const char* const names[3] = {"红", "绿", "蓝"};
    for (int i = 0; i < 3; ++i)
        colours_[i] = make_slider(kColourMax, kColourMiddle, 126 + 36 * i,
                                  QString::fromUtf8(names[i]), &COptWnd2D::send_colours);
    default_->setObjectName(QStringLiteral("default_colours"));
    default_->move(16, 238);
    mirror_->setObjectName(QStringLiteral("mirror_box"));
    mirror_->setGeometry(130, 238, 120, 26);
    // Flip 0 shows as checked, matching on_mirror, which stores 0 for a checked box.
    mirror_->setChecked(settings_.get(CIniKey::flip) == 0);

    // Qt has already toggled the box when clicked fires, so it is reset to the camera's real state
    // and the switch is toggled only when the request differs from that state.
    connect(camera_box_, &QCheckBox::clicked, this, [this](bool on) {
        camera_box_->setChecked(camera_.is_open());
        if (on != camera_.is_open())
            camera_.toggle();
    });
    camera_.register_control(camera_box_);
    connect(&camera_, &CCameraSwitch::camera_state, this, &COptWnd2D::on_camera_state);
    connect(volume_settings_, &CZButtonEx::clicked, this, &COptWnd2D::volume_settings_requested);
    connect(ar_box_, &QCheckBox::clicked, this, &COptWnd2D::ar_switched);
    connect(default_, &CZButtonEx::clicked, this, &COptWnd2D::reset_colours);
    connect(mirror_, &QCheckBox::clicked, this, &COptWnd2D::on_mirror);
    // activated fires only for user choices, so the index set in refill_cameras is never written
    // back to the settings.
    connect(cameras_, &QComboBox::activated, this,
            [this](int index) { settings_.set(CIniKey::camera, index); });

    // Camera nodes come and go in /dev: the list follows.
    devices_.addPath(QStringLiteral("/dev"));
    // Each /dev change restarts this single-shot timer, so a burst of changes causes one refill
    // 200 ms after the last of them.
    refill_.setSingleShot(true);
    refill_.setInterval(kRefillDelayMs);
    connect(&devices_, &QFileSystemWatcher::directoryChanged, &refill_,
            qOverload<>(&QTimer::start));
    connect(&refill_, &QTimer::timeout, this, &COptWnd2D::refill_cameras);
    // Starts in the closed state so the picture controls stay disabled until the switch reports an
    // open camera.
    refill_cameras();
    on_camera_state(false);
}

CBitmapSlider* COptWnd2D::make_slider(int maximum, int value, int top, const QString& label,
                                      void (COptWnd2D::*send)()) {
    auto* text = new QLabel(label, this);
    text->setGeometry(16, top, 40, 26);
    CBitmapSlider* slider = lumo_panel_slider(this, maximum, value);
    slider->setGeometry(60, top, 220, 26);
    // Both notifications send, so the picture follows the drag.
    connect(slider, &CBitmapSlider::moving, this, send);
    connect(slider, &CBitmapSlider::moved, this, send);
    return slider;
}

void COptWnd2D::refill_cameras() {
    lumo_camera_info list[kMaxCameras];
    // Clamped so the loop never reads past the array; a count of zero or less leaves the list
    // empty.
    const int count = std::min(lumo_camera_list(list, kMaxCameras), kMaxCameras);
    cameras_->clear();
    for (int i = 0; i < count; ++i)
        cameras_->addItem(QString::fromUtf8(list[i].name));
    const int stored = settings_.get(CIniKey::camera);
    // An out-of-range stored index falls back to 0: with two cameras, a stored 3 selects the
    // first.
    cameras_->setCurrentIndex(stored >= 0 && stored < count ? stored : 0);
}

void COptWnd2D::on_camera_state(bool open) {
    ar_box_->setVisible(open);
    thinning_->setEnabled(open);
    for (CBitmapSlider* slider : colours_)
        slider->setEnabled(open);
    default_->setEnabled(open);
    // Closing the camera also turns AR off; ar_switched(false) is emitted only if the box was
    // checked.
    if (!open && ar_box_->isChecked()) {
        ar_box_->setChecked(false);
        emit ar_switched(false);
    }
}

void COptWnd2D::set_ar_box_visible(bool visible) {
    ar_box_->setVisible(visible);
}

void COptWnd2D::send_thinning() {
    bridge_.send_record(LUMO_UI_CAMERA_CTL_THIN, tLUMO_UI_CAMERA_CTL_THIN{0, thinning_->pos()});
}

void COptWnd2D::send_colours() {
    bridge_.send_record(
        LUMO_UI_CAMERA_CTL_RGB,
        lumo_colour_balance(colours_[0]->pos(), colours_[1]->pos(), colours_[2]->pos()));
}

void COptWnd2D::reset_colours() {
    for (CBitmapSlider* slider : colours_)
        slider->set_pos(kColourMiddle);
    send_colours();
}

void COptWnd2D::on_mirror() {
    // Checked means flip 0; the same value is stored and sent.
    const int flip = mirror_->isChecked() ? 0 : 1;
    settings_.set(CIniKey::flip, flip);
    bridge_.send_record(LUMO_UI_MIRROR_TURN_ROUND, lumo_int_record{flip});
}

COptWnd::COptWnd(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
                 QWidget* parent)
    : CLUMODlg(parent),
      picture_(new COptWnd2D(bridge, settings, camera)),
      pages_(new QStackedWidget(this)) {
    const char* const captions[2] = {"2D", "3D"};
    for (int i = 0; i < 2; ++i) {
        tabs_[i] = lumo_sub_tab(this, QString::fromUtf8(captions[i]), i);
        connect(tabs_[i], &CZButtonEx::clicked, this, [this, i] { select(i); });
    }
    pages_->addWidget(picture_);
    pages_->addWidget(new CLUMODlg(pages_));
    pages_->setGeometry(0, kSubPanelTop, kPanelWidth, kPanelHeight - kSubPanelTop);
    connect(picture_, &COptWnd2D::volume_settings_requested, this,
            &COptWnd::volume_settings_requested);
    select(0);
}

void COptWnd::select(int page) {
    // Remembered so select_sub_panel can reapply the tab marks and the page later.
    page_ = page;
    for (int i = 0; i < 2; ++i)
        tabs_[i]->set_check(i == page);
    pages_->setCurrentIndex(page);
}

void COptWnd::select_sub_panel() {
    select(page_);
}
