/*
 * Shows and stores the beauty settings. The sliders work in percent (0..100), while the settings
 * hold levels 0..kWhiteLevels and 0..kSmoothLevels, converted both ways by integer scaling. A drag
 * only refreshes the percentage labels; the release stores the level and passes it to send_level.
 * send_level stays silent unless the switch is checked and the camera is open. The switch and
 * reset send their own records directly, whatever the camera state.
 */
#include "panels/bea_skin.h"

#include "bridge/service_bridge.h"
#include "controls/bitmap_slider.h"
#include "controls/z_button_ex.h"
#include "panels/panel_style.h"
#include "settings/ini_config.h"
#include "ui/art.h"
#include "ui/camera_switch.h"

namespace {

constexpr int kPercent = 100;
// The reset position of both sliders; the matching stored levels are kResetWhite and kResetSmooth.
constexpr int kResetPercent = 50;
constexpr int kResetWhite = 5;
constexpr int kResetSmooth = 7;

// A 0..100 slider starting at 0 with a fixed left edge and width; top chooses its row.
CBitmapSlider* percent_slider(QWidget* parent, int top) {
    CBitmapSlider* slider = lumo_panel_slider(parent, kPercent, 0);
    slider->setGeometry(70, top, 170, 26);
    return slider;
}

}  // namespace

CBeaSkin::CBeaSkin(CServiceBridge& bridge, CIniConfig& settings, CCameraSwitch& camera,
                   QWidget* parent)
    : CLUMODlg(parent),
      bridge_(bridge),
      settings_(settings),
      camera_(camera),
      switch_(new CZButtonEx(this)),
      reset_(lumo_text_button(this, QStringLiteral("reset"), QSize(90, 28))),
      white_(percent_slider(this, 60)),
      smooth_(percent_slider(this, 100)),
      white_text_(new QLabel(this)),
      smooth_text_(new QLabel(this)) {
    lumo_panel_style(*this);
    const QSize face(64, 28);
    // Both faces carry the same caption; the two images are the unchecked and checked looks.
    switch_->set_images(lumo_art::tab_face(QStringLiteral("开启"), face, false),
                        lumo_art::tab_face(QStringLiteral("开启"), face, true));
    switch_->setObjectName(QStringLiteral("beauty_switch"));
    switch_->move(16, 14);
    reset_->setObjectName(QStringLiteral("beauty_reset"));
    reset_->move(100, 14);
    reset_->setToolTip(QStringLiteral("若美肤效果不佳请重置"));
    auto* white_label = new QLabel(QStringLiteral("美白"), this);
    white_label->setGeometry(16, 60, 50, 26);
    auto* smooth_label = new QLabel(QStringLiteral("磨皮"), this);
    smooth_label->setGeometry(16, 100, 50, 26);
    white_text_->setGeometry(250, 60, 50, 26);
    smooth_text_->setGeometry(250, 100, 50, 26);
    white_->setObjectName(QStringLiteral("white_slider"));
    smooth_->setObjectName(QStringLiteral("smooth_slider"));
    // Stored level to percent: whitening 5 gives 5*100/10 = 50, smoothing 7 gives 7*100/14 = 50.
    white_->set_pos(settings_.get(CIniKey::whitening) * kPercent / kWhiteLevels);
    smooth_->set_pos(settings_.get(CIniKey::smoothing) * kPercent / kSmoothLevels);
    switch_->set_check(settings_.get(CIniKey::beauty_on) != 0);
    show_percentages();

    connect(switch_, &CZButtonEx::clicked, this, &CBeaSkin::apply_switch);
    connect(reset_, &CZButtonEx::clicked, this, &CBeaSkin::reset);
    // A drag shows the percentage; the release (or a key) stores and sends the level.
    connect(white_, &CBitmapSlider::moving, this, &CBeaSkin::show_percentages);
    connect(smooth_, &CBitmapSlider::moving, this, &CBeaSkin::show_percentages);
    connect(white_, &CBitmapSlider::moved, this, [this] {
        show_percentages();
        white_released();
    });
    connect(smooth_, &CBitmapSlider::moved, this, [this] {
        show_percentages();
        smooth_released();
    });
    // When the stored switch is off, reset and both sliders start disabled.
    enable_controls(switch_->check());
}

void CBeaSkin::enable_controls(bool on) {
    reset_->setEnabled(on);
    white_->setEnabled(on);
    smooth_->setEnabled(on);
}

void CBeaSkin::show_percentages() {
    white_text_->setText(QString::asprintf("%d%%", white_->pos()));
    smooth_text_->setText(QString::asprintf("%d%%", smooth_->pos()));
}

bool CBeaSkin::active() const {
    return switch_->check() && camera_.is_open();
}

void CBeaSkin::send_level(uint32_t msg_id, int level) {
    // While inactive the level is dropped, not queued. apply_switch later works the levels out
    // again from the slider positions and sends them.
    if (active())
        bridge_.send_record(msg_id, lumo_int_record{level});
}

void CBeaSkin::apply_switch() {
    const bool on = switch_->check();
    settings_.set(CIniKey::beauty_on, on ? 1 : 0);
    // The value is inverted: 0 is sent when the switch is on and 1 when it is off.
    bridge_.send_record(LUMO_UI_SET_WHITE, lumo_int_record{on ? 0 : 1});
    // Turning on stores and sends both levels again, since levels stored while off never went out.
    if (on) {
        white_released();
        smooth_released();
    }
    enable_controls(on);
}

void CBeaSkin::white_released() {
    // Percent to level rounds down: 55 % gives 55*10/100 = 5. Reading the level back from settings
    // sends exactly the stored value.
    settings_.set(CIniKey::whitening, white_->pos() * kWhiteLevels / kPercent);
    send_level(LUMO_UI_WHITE_LEVEL, settings_.get(CIniKey::whitening));
}

void CBeaSkin::smooth_released() {
    // Smoothing rounds the same way: 50 % gives 50*14/100 = 7 and 99 % gives 13, so level 14 needs
    // the slider at 100.
    settings_.set(CIniKey::smoothing, smooth_->pos() * kSmoothLevels / kPercent);
    send_level(LUMO_UI_DERMABRASION_LEVEL, settings_.get(CIniKey::smoothing));
}

void CBeaSkin::reset() {
    // The reset record is sent unconditionally; only the two level records afterwards depend on
    // the switch and the camera.
    bridge_.send_record(LUMO_UI_BEAUTY_RESET, lumo_int_record{0});
    white_->set_pos(kResetPercent);
    smooth_->set_pos(kResetPercent);
    // The levels are stored as constants rather than converted from 50 %, which gives the same
    // values (5 and 7).
    settings_.set(CIniKey::whitening, kResetWhite);
    settings_.set(CIniKey::smoothing, kResetSmooth);
    send_level(LUMO_UI_WHITE_LEVEL, kResetWhite);
    send_level(LUMO_UI_DERMABRASION_LEVEL, kResetSmooth);
    show_percentages();
}
