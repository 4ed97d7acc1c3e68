/*
 * Builds a fixed-height bar of three image buttons, a horizontal slider and a time label, places
 * them by hand, and turns button clicks and slider releases into the bar's own signals. Progress
 * comes in through show_progress, which maps milliseconds onto the slider's 0..kRange scale with
 * lumo_progress_position and formats the label with lumo_progress_text. While the slider is
 * dragged, pending_ holds the drag position so incoming progress does not move it; the release
 * clears pending_ and emits seek. set_file_controls lays out every child from width() at the time
 * of the call, and shown_seconds_ limits label rewrites to changes of whole seconds.
 */
#include "ui/transport_bar.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "controls/bitmap_slider.h"
#include "controls/z_button_ex.h"
#include "ui/art.h"

namespace {

constexpr int kButtonSize = 28;
constexpr int kSliderLeft = 70;
constexpr int kSliderRightMargin = 80;
constexpr int kSliderTop = 24;
constexpr int kSliderHeight = 8;
constexpr int kTimeWidth = 72;

// Every bar picture is a square kButtonSize face with an empty caption.
QPixmap bar_face(lumo_art::Glyph glyph) {
    return lumo_art::button_face(glyph, QString(), QSize(kButtonSize, kButtonSize), false);
}

// Each button starts with one face; the pause button gets its second face in the constructor.
CZButtonEx* bar_button(QWidget* parent, lumo_art::Glyph glyph, const QString& tip) {
    auto* button = new CZButtonEx(parent);
    button->set_images(bar_face(glyph));
    button->setToolTip(tip);
    return button;
}

const QString kPauseTip = QStringLiteral("暂停");
const QString kPlayTip = QStringLiteral("播放");

}  // namespace

// The position is cut to whole seconds before splitting, while the length splits straight from
// milliseconds; both clamp negatives to 0. Example: 125500 and 3600000 give "02:05/60:00", since
// minutes are not folded into hours.
QString lumo_progress_text(int position_ms, int length_ms) {
    const int p = std::max(position_ms, 0) / 1000;
    const int n = std::max(length_ms, 0);
    return QString::asprintf("%02d:%02d/%02d:%02d", p / 60, p % 60, n / 60000, n / 1000 % 60);
}

// Gives 0 for a non-positive length, a negative position or a position past the end. The product
// is taken in 64 bits because position_ms * 500 overflows int above about 4.3 million ms. Example:
// 30000 of 120000 gives 30000 * 500 / 120000 = 125.
int lumo_progress_position(int position_ms, int length_ms) {
    if (length_ms <= 0 || length_ms < position_ms || position_ms < 0)
        return 0;
    return static_cast<int>(static_cast<int64_t>(position_ms) * CTransportBar::kRange / length_ms);
}

CTransportBar::CTransportBar(QWidget* parent)
    : CLUMODlg(parent),
      stop_(bar_button(this, lumo_art::Glyph::stop, QStringLiteral("停止"))),
      pause_(bar_button(this, lumo_art::Glyph::pause, kPauseTip)),
      snapshot_(bar_button(this, lumo_art::Glyph::snapshot, QStringLiteral("拍照"))),
      slider_(new CBitmapSlider(Qt::Horizontal, this)),
      time_(new QLabel(QStringLiteral("00:00/00:00"), this)) {
    setFixedHeight(kHeight);
    stop_->setObjectName(QStringLiteral("transport_stop"));
    pause_->setObjectName(QStringLiteral("transport_pause"));
    snapshot_->setObjectName(QStringLiteral("transport_snapshot"));
    slider_->setObjectName(QStringLiteral("transport_slider"));
    // The slider's range equals kRange, so lumo_progress_position's result can be set directly.
    slider_->set_range(0, kRange);
    slider_->set_pos(0);
    pause_->set_images(bar_face(lumo_art::Glyph::pause), bar_face(lumo_art::Glyph::play));
    time_->setObjectName(QStringLiteral("transport_time"));
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time_->setStyleSheet(QStringLiteral("color: rgb(169,173,176); font-size: 11px;"));
    connect(stop_, &CZButtonEx::clicked, this, &CTransportBar::stop_clicked);
    // The tooltip is set after the click, from the state paused() now reports, then the signal
    // goes out.
    connect(pause_, &CZButtonEx::clicked, this, [this] {
        pause_->setToolTip(paused() ? kPlayTip : kPauseTip);
        emit pause_clicked();
    });
    connect(snapshot_, &CZButtonEx::clicked, this, &CTransportBar::snapshot_clicked);
    // While a drag runs, the last position is kept so show_progress leaves the slider alone.
    connect(slider_, &CBitmapSlider::moving, this, [this](int pos) { pending_ = pos; });
    connect(slider_, &CBitmapSlider::moved, this, [this](int pos) {
        // pending_ is cleared before the emit so the next progress update may move the slider
        // again.
        pending_ = -1;
        emit seek(pos);
    });
    // Starts with the file controls hidden, which also does the first layout.
    set_file_controls(false);
}

void CTransportBar::set_file_controls(bool shown) {
    // Vertical offset of each button: (37 - 28) / 2 = 4 with integer division.
    const int mid = (kHeight - kButtonSize) / 2;
    pause_->setVisible(shown);
    // Every call puts the pause button back unchecked, so paused() is false afterwards.
    pause_->set_check(false);
    pause_->setToolTip(kPauseTip);
    snapshot_->setVisible(shown);
    // The stop button sits at its narrow place without the pause button beside it.
    stop_->move(shown ? 36 : 20, mid);
    pause_->move(4, mid);
    const int width = this->width();
    snapshot_->move(width - 36, mid);
    // The slider spans x = 70 to width - 80, from y 16 with height 20; a width of 600 gives 450
    // pixels.
    slider_->setGeometry(kSliderLeft, kSliderTop - 8, width - kSliderRightMargin - kSliderLeft,
                         kSliderHeight + 12);
    // The time text sits above the slider's end, left of the snapshot button while it shows.
    const int time_right = shown ? width - 40 : width - 4;
    // With width 600 and the controls shown, the label's right edge is 560, so it covers x
    // 488..560 and is 14 pixels high.
    time_->setGeometry(time_right - kTimeWidth, 1, kTimeWidth, kSliderTop - 10);
}

bool CTransportBar::paused() const {
    return pause_->check();
}

void CTransportBar::show_progress(int position_ms, int length_ms) {
    // The slider only follows progress when neither a drag nor an unreported release position is
    // in the way; the text below is updated either way.
    if (!slider_->dragging() && pending_ < 0)
        slider_->set_pos(lumo_progress_position(position_ms, length_ms));
    const int seconds = std::max(position_ms, 0) / 1000;
    // Only whole seconds of the position are compared, so a change of length alone does not
    // rewrite the text.
    if (seconds == shown_seconds_)
        return;
    shown_seconds_ = seconds;
    time_->setText(lumo_progress_text(position_ms, length_ms));
}

void CTransportBar::clear() {
    // -1 matches no second, so the next show_progress always rewrites the text, even at second 0.
    shown_seconds_ = -1;
    pending_ = -1;
    slider_->set_pos(0);
    time_->setText(lumo_progress_text(0, 0));
}

int CTransportBar::position() const {
    return slider_->pos();
}

void CTransportBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), lumo_art::kBackground);
}
