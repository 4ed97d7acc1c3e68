/*
 * Holds the arithmetic and widgets behind the size and place control. A "+" or "-" press or a
 * slider drag changes the shared CARScale, and send_scale then puts the slider on the scale's
 * position and sends the value as LUMO_UI_AR_SCALE, so buttons and slider stay in step. A left
 * click inside inner_rect moves the marker and sends the mapped point as LUMO_UI_AR_POSITION.
 * CARPosHover polls the pointer on a timer and shows or hides the control.
 */
#include "panels/ar_pos.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "bridge/service_bridge.h"
#include "controls/bitmap_slider.h"
#include "controls/z_button_ex.h"
#include "ui/art.h"

namespace {
constexpr double kOpacity = 0.5;
constexpr int kCorner = 10;
const QPoint kMarkerStart(63, 206);
constexpr int kMarkerSize = 8;

QPixmap marker_picture() {
    QPixmap picture(kMarkerSize, kMarkerSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(lumo_art::kAccent);
    painter.setPen(Qt::white);
    painter.drawEllipse(QRectF(0.5, 0.5, kMarkerSize - 1, kMarkerSize - 1));
    return picture;
}
}  // namespace

// Each press lowers value by kStep and moves the slider one position down, the same pairing
// from_slider uses: from value 0, slider 10 it gives -0.5, slider 11; at -5 it refuses and returns
// false, so the caller sends nothing.
bool CARScale::plus() {
    if (value <= -kLimit)
        return false;
    value -= kStep;
    slider += 1;
    return true;
}

bool CARScale::minus() {
    if (value >= kLimit)
        return false;
    value += kStep;
    slider -= 1;
    return true;
}

// Position 0 gives 5, 10 gives 0 and 20 gives -5, each slider position being one kStep.
void CARScale::from_slider(int pos) {
    slider = pos;
    value = static_cast<float>((kSliderMax - pos) / 2.0 - kLimit);
}

// A zero-size rect yields (0,0) rather than a division by zero. QRect::contains stops at left +
// width - 1, so a click that mousePressEvent passes on maps from 0 up to just under kPictureWidth
// and kPictureHeight, with the integer division rounding down.
QPoint lumo_ar_place(QPoint click, QRect inner) {
    if (inner.width() <= 0 || inner.height() <= 0)
        return {};
    return {(click.x() - inner.left()) * CServiceBridge::kPictureWidth / inner.width(),
            (click.y() - inner.top()) * CServiceBridge::kPictureHeight / inner.height()};
}

CARPos::CARPos(CServiceBridge& bridge, QWidget* parent)
    : CLUMODlg(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      bridge_(bridge),
      plus_(new CZButtonEx(this)),
      minus_(new CZButtonEx(this)),
      slider_(new CBitmapSlider(Qt::Vertical, this)),
      marker_(new QLabel(this)) {
    setObjectName(QStringLiteral("ar_position"));
    setFixedSize(kWidth, kHeight);
    setWindowOpacity(kOpacity);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    // The mask cuts the window to the rounded outline, so the corners outside the kCorner radius
    // are neither drawn nor clickable.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    plus_->set_images(lumo_art::button_face(lumo_art::Glyph::none, "+", QSize(28, 28), false));
    minus_->set_images(lumo_art::button_face(lumo_art::Glyph::none, "-", QSize(28, 28), false));
    plus_->move(16, 14);
    minus_->move(16, 116);
    slider_->set_range(0, CARScale::kSliderMax);
    slider_->set_pos(scale_.slider);
    slider_->setGeometry(86, 10, 20, 140);
    marker_->setPixmap(marker_picture());
    marker_->resize(kMarkerSize, kMarkerSize);
    marker_->move(kMarkerStart);
    connect(plus_, &CZButtonEx::clicked, this, [this] {
        if (scale_.plus())
            send_scale();
    });
    connect(minus_, &CZButtonEx::clicked, this, [this] {
        if (scale_.minus())
            send_scale();
    });
    connect(slider_, &CBitmapSlider::moving, this, [this](int pos) {
        scale_.from_slider(pos);
        send_scale();
    });
}

void CARPos::send_scale() {
    slider_->set_pos(scale_.slider);
    bridge_.send_record(LUMO_UI_AR_SCALE, tLUMO_UI_AR_SCALE{scale_.value});
}

QPoint CARPos::marker() const {
    return marker_->pos();
}

void CARPos::mousePressEvent(QMouseEvent* event) {
    const QPoint click = event->position().toPoint();
    // Other buttons, and clicks outside the place map, get CLUMODlg's own handling.
    if (event->button() != Qt::LeftButton || !inner_rect().contains(click)) {
        CLUMODlg::mousePressEvent(event);
        return;
    }
    // Subtracting half the marker size centres the dot on the click.
    marker_->move(click - QPoint(kMarkerSize / 2, kMarkerSize / 2));
    const QPoint place = lumo_ar_place(click, inner_rect());
    bridge_.send_record(LUMO_UI_AR_POSITION, tLUMO_UI_AR_POSITION{place.x(), place.y()});
}

void CARPos::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 44));
    painter.setPen(lumo_art::kText);
    painter.drawRect(inner_rect().adjusted(0, 0, -1, -1));
    painter.drawText(QRect(0, 140, width(), 20), Qt::AlignCenter, QStringLiteral("位置"));
}

CARPosHover::CARPosHover(CARPos& control, QWidget& preview, std::function<bool()> wanted)
    : QObject(&control), control_(control), preview_(preview), wanted_(std::move(wanted)) {
    connect(&timer_, &QTimer::timeout, this, &CARPosHover::check);
    timer_.start(kCheckMs);
}

void CARPosHover::check() {
    const QRect area(preview_.mapToGlobal(QPoint(0, 0)), preview_.size());
    const bool show = wanted_() && area.adjusted(1, 1, -1, -1).contains(QCursor::pos());
    if (show && !control_.isVisible()) {
        // The corner is set only when the control becomes visible. QRect::right() is left + width
        // - 1, hence the + 1, so the control's bottom-right corner meets the preview's.
        control_.move(area.right() + 1 - control_.width(), area.bottom() + 1 - control_.height());
        control_.show();
    } else if (!show && control_.isVisible()) {
        control_.hide();
    }
}
