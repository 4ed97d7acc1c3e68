/*
 * Implements the picture button. set_images builds four faces from the normal picture and, for a
 * two-state button, four more from the alternate one. paintEvent picks the face set from the check
 * state and the face from the enabled, pressed and hover state, then draws it at the top-left.
 * hovered_ is set by a single-shot timer started on enter and cleared on leave.
 */
#include "controls/z_button_ex.h"

#include <QPainter>

#include "app/trace.h"
#include "ui/art.h"
#include "ui/notifier.h"

namespace {
constexpr int kHoverDelayMs = 100;
constexpr double kPressedFactor = 0.7;
constexpr double kHoverFactor = 1.3;
}  // namespace

CZButtonEx::CZButtonEx(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    hover_timer_.setSingleShot(true);
    hover_timer_.setInterval(kHoverDelayMs);
    // The timeout runs only if the cursor stayed the whole interval; leaveEvent stops the timer,
    // so a quick pass never lights the button.
    connect(&hover_timer_, &QTimer::timeout, this, [this] {
        hovered_ = true;
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [] { lumo_trace("CZButtonEx::OnBnClicked\n"); });
}

// The faces are stored by Face index, so paintEvent can pick one with the enum directly.
void CZButtonEx::make_faces(const QImage& source, QImage (&faces)[face_count]) {
    faces[normal_face] = source;
    faces[pressed_face] = lumo_art::scaled_light(source, kPressedFactor);
    faces[hover_face] = lumo_art::scaled_light(source, kHoverFactor);
    faces[disabled_face] = lumo_art::greyed(source);
}

void CZButtonEx::set_images(const QPixmap& normal, const QPixmap& alternate) {
    make_faces(normal.toImage(), normal_);
    setFixedSize(normal.size());
    // The alternate is used only at the normal picture's size, because the button is fixed to that
    // size. A null alternate shows no notice; a mismatched one shows the notice and leaves the
    // button one-state.
    const bool two_state = !alternate.isNull() && alternate.size() == normal.size();
    if (!alternate.isNull() && !two_state)
        lumo_notifier().show(nullptr, QString(), QStringLiteral("资源大小不一致"),
                             CNotifyButtons::ok);
    // A non-checkable QAbstractButton does not toggle on click, so a one-state button stays on
    // normal_.
    setCheckable(two_state);
    if (two_state)
        make_faces(alternate.toImage(), alternate_);
    update();
}

void CZButtonEx::set_check(bool checked) {
    setChecked(checked);
    update();
}

QSize CZButtonEx::sizeHint() const {
    return normal_[normal_face].isNull() ? QSize(16, 16) : normal_[normal_face].size();
}

void CZButtonEx::paintEvent(QPaintEvent*) {
    // alternate_ is used only when the button is checkable and checked; a one-state button always
    // draws from normal_.
    const QImage(&faces)[face_count] = isCheckable() && isChecked() ? alternate_ : normal_;
    // Disabled wins over pressed, and pressed wins over hover.
    Face face = normal_face;
    if (!isEnabled())
        face = disabled_face;
    else if (isDown())
        face = pressed_face;
    else if (hovered_)
        face = hover_face;
    QPainter painter(this);
    painter.drawImage(0, 0, faces[face]);
}

void CZButtonEx::enterEvent(QEnterEvent* event) {
    hover_timer_.start();
    QAbstractButton::enterEvent(event);
}

void CZButtonEx::leaveEvent(QEvent* event) {
    hover_timer_.stop();
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
