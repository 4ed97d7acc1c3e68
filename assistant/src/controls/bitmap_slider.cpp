/*
 * Maps slider positions to pixels and back, and turns mouse and key input into positions. pixel_of
 * turns a position into the thumb's start pixel and pos_at turns a thumb start back into a
 * position, both scaled over travel(). A press records grip_, the cursor's offset inside the
 * thumb, and drag_to keeps that offset while the button is held. paintEvent uses the two pictures
 * when both are set; otherwise draw_default builds channel and thumb from thumb_rect().
 */
#include "controls/bitmap_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>

#include "ui/art.h"

namespace {
constexpr int kChannelThickness = 4;
const QColor kChannel{70, 70, 76};
const QColor kThumb{230, 230, 235};
const QColor kDisabled{90, 90, 96};
}  // namespace

CBitmapSlider::CBitmapSlider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    // ClickFocus lets a press give the slider the arrow keys, while Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
}

void CBitmapSlider::set_images(const QPixmap& channel, const QPixmap& thumb) {
    channel_ = channel;
    thumb_ = thumb;
    // A null thumb picture keeps the size from set_thumb_size or the 12 x 12 default.
    if (!thumb.isNull())
        thumb_size_ = thumb.size();
    update();
}

void CBitmapSlider::set_thumb_size(QSize size) {
    thumb_size_ = size;
    update();
}

void CBitmapSlider::set_range(int minimum, int maximum) {
    // Swapped bounds are put in order, so set_range(100, 0) gives 0..100; set_pos then clamps the
    // old position into the new range.
    minimum_ = std::min(minimum, maximum);
    maximum_ = std::max(minimum, maximum);
    set_pos(pos_);
}

void CBitmapSlider::set_pos(int pos) {
    pos_ = std::clamp(pos, minimum_, maximum_);
    update();
}

void CBitmapSlider::set_page_size(int page_size) {
    // At least 1, so Page Up and Page Down always move the position.
    page_size_ = std::max(1, page_size);
}

void CBitmapSlider::set_margins(int start, int end) {
    // Negative margins count as 0.
    margin_start_ = std::max(0, start);
    margin_end_ = std::max(0, end);
    update();
}

QSize CBitmapSlider::sizeHint() const {
    if (orientation_ == Qt::Horizontal)
        return QSize(120, std::max(thumb_size_.height(), 16));
    return QSize(std::max(thumb_size_.width(), 16), 120);
}

int CBitmapSlider::along(const QPoint& point) const {
    return orientation_ == Qt::Horizontal ? point.x() : point.y();
}

int CBitmapSlider::length() const {
    return orientation_ == Qt::Horizontal ? width() : height();
}

int CBitmapSlider::thumb_length() const {
    return orientation_ == Qt::Horizontal ? thumb_size_.width() : thumb_size_.height();
}

// Pixels the thumb's start can move over.
int CBitmapSlider::travel() const {
    // Example: width 200, margins 10 and 10, thumb 12 wide gives 168; a slider too small for its
    // margins and thumb gives 0.
    return std::max(0, length() - margin_start_ - margin_end_ - thumb_length());
}

int CBitmapSlider::pixel_of(int pos) const {
    // A range of one value (minimum == maximum) puts the thumb at the channel's start.
    const int span = maximum_ - minimum_;
    if (span == 0)
        return margin_start_;
    // Rounded to the nearest pixel, with a 64-bit product so wide ranges do not overflow. Example:
    // range 0..100, travel 168, margin 10, pos 50: (50 * 168 + 50) / 100 = 84, so the thumb starts
    // at pixel 94.
    return margin_start_ +
           static_cast<int>((static_cast<int64_t>(pos - minimum_) * travel() + span / 2) / span);
}

int CBitmapSlider::pos_at(int thumb_start) const {
    // Clamped, so dragging past either end gives the minimum or the maximum. Example: thumb start
    // 94, margin 10, travel 168, range 0..100: 84 pixels, (8400 + 84) / 168 = 50.
    const int pixels = std::clamp(thumb_start - margin_start_, 0, travel());
    // Without travel there is nothing to divide by, so every point means the minimum.
    if (travel() == 0)
        return minimum_;
    const int64_t span = maximum_ - minimum_;
    return minimum_ + static_cast<int>((pixels * span + travel() / 2) / travel());
}

QRect CBitmapSlider::thumb_rect() const {
    const int start = pixel_of(pos_);
    if (orientation_ == Qt::Horizontal)
        return QRect(QPoint(start, (height() - thumb_size_.height()) / 2), thumb_size_);
    return QRect(QPoint((width() - thumb_size_.width()) / 2, start), thumb_size_);
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const QRect thumb = thumb_rect();
    dragging_ = true;
    if (thumb.contains(point)) {
        // A press on the thumb only grips it: the position stays and no moving is emitted.
        grip_ = along(point) - along(thumb.topLeft());
        return;
    }
    // Off the thumb: the thumb jumps so that its centre is under the cursor.
    grip_ = thumb_length() / 2;
    // drag_to emits moving only when the jump changes the position.
    drag_to(point);
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    // Only a left press starts a drag, so other buttons never move the thumb.
    if (dragging_)
        drag_to(event->position().toPoint());
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    // moved is emitted on every release that ends a drag, even when the position did not change.
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    update();
    emit moved(pos_);
}

void CBitmapSlider::drag_to(const QPoint& point) {
    const int pos = pos_at(along(point) - grip_);
    // A move that stays on the same position emits nothing, so moving fires once per distinct
    // position.
    if (pos == pos_)
        return;
    pos_ = pos;
    update();
    emit moving(pos_);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    int pos = pos_;
    switch (event->key()) {
        case Qt::Key_PageUp:
            // Page Up lowers the position, toward the left or top end.
            pos -= page_size_;
            break;
        case Qt::Key_PageDown:
            pos += page_size_;
            break;
        case Qt::Key_Home:
            pos = minimum_;
            break;
        case Qt::Key_End:
            pos = maximum_;
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            --pos;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            ++pos;
            break;
        default:
            // Other keys go to QWidget, so a parent can still get them.
            QWidget::keyPressEvent(event);
            return;
    }
    // Clamping means a key at an end emits moved with the unchanged position, e.g. Left at the
    // minimum.
    set_pos(pos);
    emit moved(pos_);
}

void CBitmapSlider::wheelEvent(QWheelEvent* event) {
    // The wheel moves nothing, and the event stops here so no parent scrolls instead.
    event->accept();
}

void CBitmapSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (channel_.isNull() || thumb_.isNull()) {
        draw_default(painter);
        return;
    }
    // The channel picture is stretched over the whole widget, margins included; the thumb picture
    // is drawn at its own size.
    painter.drawPixmap(rect(), channel_);
    painter.drawPixmap(thumb_rect().topLeft(), thumb_);
}

// A thin channel, lit up to the thumb, and a round thumb.
void CBitmapSlider::draw_default(QPainter& painter) {
    // The channel runs between the margins through the thumb's centre line.
    const QRect thumb = thumb_rect();
    const QPoint centre = thumb.center();
    QRect channel, lit;
    if (orientation_ == Qt::Horizontal) {
        channel = QRect(margin_start_, centre.y() - kChannelThickness / 2,
                        length() - margin_start_ - margin_end_, kChannelThickness);
        lit = QRect(channel.topLeft(), QPoint(centre.x(), channel.bottom()));
    } else {
        channel = QRect(centre.x() - kChannelThickness / 2, margin_start_, kChannelThickness,
                        length() - margin_start_ - margin_end_);
        // On a vertical slider the lit part runs from the thumb down to the bottom, so it grows as
        // the thumb moves up.
        lit = QRect(QPoint(channel.left(), centre.y()), channel.bottomRight());
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kChannel);
    painter.drawRoundedRect(channel, 2, 2);
    // A disabled slider greys both the lit part and the thumb.
    painter.setBrush(isEnabled() ? lumo_art::kAccent : kDisabled);
    painter.drawRoundedRect(lit, 2, 2);
    painter.setBrush(isEnabled() ? kThumb : kDisabled);
    // Inset by one pixel so the antialiased edge stays inside the thumb's rectangle.
    painter.drawEllipse(thumb.adjusted(1, 1, -1, -1));
}
