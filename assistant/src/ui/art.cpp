/*
 * Paints with QPainter every picture the UI uses: the application icon, button and tab faces, the
 * camera placeholder, the top banner, and two pixel filters. Each glyph painter draws inside the
 * box it gets, scaled by the box's width and height, in the given colour, and sets the pen and
 * brush it needs itself. draw_glyph maps each Glyph to one painter, with several glyphs sharing a
 * drawing. button_face sizes and places that glyph box, with the caption below it.
 */
#include "ui/art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace lumo_art {

namespace {

void draw_lens(QPainter& p, const QRectF& box, const QColor& colour) {
    // The ring's pen is 8% of the width, and the ring is inset by 10% per side. In a 20 px box the
    // ring spans 16 px with a 1.6 px pen, and the centre dot has radius 3.2.
    p.setPen(QPen(colour, box.width() * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1,
                               -box.height() * 0.1));
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    const double r = box.width() * 0.16;
    p.drawEllipse(box.center(), r, r);
}

void draw_camera(QPainter& p, const QRectF& box, const QColor& colour) {
    // The body takes the left 68% of the width and the middle half of the height. The triangle
    // fills the rest, from 1 px right of the body at mid height to the box's right edge.
    const QRectF body(box.left(), box.top() + box.height() * 0.25, box.width() * 0.68,
                      box.height() * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(body, 3, 3);
    QPolygonF nose;
    nose << QPointF(body.right() + 1, box.center().y()) << QPointF(box.right(), body.top())
         << QPointF(box.right(), body.bottom());
    p.drawPolygon(nose);
}

void draw_microphone(QPainter& p, const QRectF& box, const QColor& colour) {
    const double w = box.width();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(box.left() + w * 0.35, box.top(), w * 0.3, box.height() * 0.6),
                      w * 0.15, w * 0.15);
    p.setPen(QPen(colour, w * 0.08));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, so start 180 with span 180 sweeps counter-clockwise
    // through the bottom: the lower half of the ellipse, a holder under the capsule. The stem then
    // runs from 75% of the height to the bottom.
    p.drawArc(
        QRectF(box.left() + w * 0.2, box.top() + box.height() * 0.2, w * 0.6, box.height() * 0.55),
        180 * 16, 180 * 16);
    p.drawLine(QPointF(box.center().x(), box.top() + box.height() * 0.75),
               QPointF(box.center().x(), box.bottom()));
}

void draw_volume(QPainter& p, const QRectF& box, const QColor& colour) {
    const double w = box.width(), h = box.height();
    QPolygonF horn;
    // A six-point polygon: a block on the left from 35% to 65% of the height, widening into a cone
    // that reaches 10% from top and bottom at half the width.
    horn << QPointF(box.left(), box.top() + h * 0.35)
         << QPointF(box.left() + w * 0.25, box.top() + h * 0.35)
         << QPointF(box.left() + w * 0.5, box.top() + h * 0.1)
         << QPointF(box.left() + w * 0.5, box.bottom() - h * 0.1)
         << QPointF(box.left() + w * 0.25, box.bottom() - h * 0.35)
         << QPointF(box.left(), box.bottom() - h * 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(horn);
    p.setPen(QPen(colour, w * 0.07));
    p.setBrush(Qt::NoBrush);
    // Two waves: arcs of radius 18% and 36% of the width around the cone's tip, spanning -45 to
    // +45 degrees so they open to the right. In a 20 px box the radii are 3.6 and 7.2.
    for (int i = 1; i <= 2; ++i) {
        const double r = w * 0.18 * i;
        p.drawArc(QRectF(box.left() + w * 0.5 - r, box.center().y() - r, 2 * r, 2 * r), -45 * 16,
                  90 * 16);
    }
}

void draw_note(QPainter& p, const QRectF& box, const QColor& colour) {
    const double w = box.width(), h = box.height();
    // The stem sits at 40% of the width, from 75% of the height up to the top. A flag runs to 80%
    // of the width, and a filled head sits at the stem's foot.
    p.setPen(QPen(colour, w * 0.08));
    p.drawLine(QPointF(box.left() + w * 0.4, box.top() + h * 0.75),
               QPointF(box.left() + w * 0.4, box.top()));
    p.drawLine(QPointF(box.left() + w * 0.4, box.top()),
               QPointF(box.left() + w * 0.8, box.top() + h * 0.15));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(box.left() + w * 0.1, box.top() + h * 0.65, w * 0.32, h * 0.28));
}

void draw_star(QPainter& p, const QRectF& box, const QColor& colour) {
    QPolygonF star;
    // Ten vertices alternate between the outer radius (half the width) and the inner one (22%), 36
    // degrees apart. They start at -90 degrees, so one point faces straight up.
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0 ? 0.5 : 0.22) * box.width();
        const double a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(box.center().x() + r * std::cos(a), box.center().y() + r * std::sin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(star);
}

void draw_gear(QPainter& p, const QRectF& box, const QColor& colour) {
    p.setPen(QPen(colour, box.width() * 0.14, Qt::SolidLine, Qt::FlatCap));
    // Four thick flat-capped lines through the centre, at 0, 45, 90 and 135 degrees and each 96%
    // of the box, make eight teeth.
    for (int i = 0; i < 4; ++i) {
        const double a = i * M_PI / 4;
        const QPointF d(std::cos(a) * box.width() * 0.48, std::sin(a) * box.height() * 0.48);
        p.drawLine(box.center() - d, box.center() + d);
    }
    p.setBrush(colour);
    // The disk is drawn with the teeth's pen still set, so its outline adds to its size.
    p.drawEllipse(box.center(), box.width() * 0.3, box.height() * 0.3);
    // The hole is painted in kBackground, not cut out, so it only looks like a hole on that
    // background.
    p.setBrush(kBackground);
    p.setPen(Qt::NoPen);
    p.drawEllipse(box.center(), box.width() * 0.12, box.height() * 0.12);
}

void draw_glyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour) {
    // ktv and studio share the note, home and snapshot share the lens, and none draws nothing.
    switch (glyph) {
        case Glyph::camera:
            return draw_camera(p, box, colour);
        case Glyph::microphone:
            return draw_microphone(p, box, colour);
        case Glyph::volume:
            return draw_volume(p, box, colour);
        case Glyph::ktv:
        case Glyph::studio:
            return draw_note(p, box, colour);
        case Glyph::effects:
            return draw_star(p, box, colour);
        case Glyph::record:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(box.center(), box.width() * 0.35, box.height() * 0.35);
            return;
        case Glyph::settings:
            return draw_gear(p, box, colour);
        case Glyph::minimise:
            // The minimise and close strokes are 2 px wide whatever the box size.
            p.setPen(QPen(colour, 2));
            p.drawLine(QPointF(box.left(), box.center().y()),
                       QPointF(box.right(), box.center().y()));
            return;
        case Glyph::close:
            p.setPen(QPen(colour, 2));
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            return;
        case Glyph::home:
        case Glyph::snapshot:
            return draw_lens(p, box, colour);
        case Glyph::stop:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRect(box.adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2,
                                    -box.height() * 0.2));
            return;
        case Glyph::pause:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRect(QRectF(box.left() + box.width() * 0.2, box.top() + box.height() * 0.15,
                              box.width() * 0.2, box.height() * 0.7));
            p.drawRect(QRectF(box.left() + box.width() * 0.6, box.top() + box.height() * 0.15,
                              box.width() * 0.2, box.height() * 0.7));
            return;
        case Glyph::play: {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            const QPointF corners[] = {
                QPointF(box.left() + box.width() * 0.25, box.top() + box.height() * 0.15),
                QPointF(box.left() + box.width() * 0.85, box.center().y()),
                QPointF(box.left() + box.width() * 0.25, box.top() + box.height() * 0.85)};
            p.drawPolygon(corners, 3);
            return;
        }
        case Glyph::none:
            return;
    }
}

}  // namespace

QPixmap app_pixmap(int size, bool camera_open) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally from kAccent at the top-left corner to purple at the
    // bottom-right.
    QLinearGradient fill(0, 0, size, size);
    fill.setColorAt(0, kAccent);
    fill.setColorAt(1, QColor(124, 58, 237));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    // The lens box starts at 18% and spans 64%, which leaves an 18% margin on every side.
    draw_lens(p, QRectF(size * 0.18, size * 0.18, size * 0.64, size * 0.64), Qt::white);
    if (camera_open) {
        p.setBrush(QColor(255, 40, 40));
        // The open-camera dot sits on the top-right corner with a white outline of at least 1 px.
        // At size 16 the dot radius is 2.88 and the outline is 1 px; at 128 they are 23.04 and
        // 5.12.
        p.setPen(QPen(Qt::white, std::max(1.0, size * 0.04)));
        p.drawEllipse(QPointF(size * 0.78, size * 0.22), size * 0.18, size * 0.18);
    }
    return pixmap;
}

QIcon app_icon(bool camera_open) {
    QIcon icon;
    // QIcon picks the closest of these sizes for each use instead of scaling a single pixmap.
    for (const int size : {16, 22, 32, 48, 64, 128})
        icon.addPixmap(app_pixmap(size, camera_open));
    return icon;
}

QPixmap button_face(Glyph glyph, const QString& caption, QSize size, bool checked) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A checked button draws glyph and caption in kAccent, any other in kText.
    const QColor colour = checked ? kAccent : kText;
    const bool has_caption = !caption.isEmpty();
    // The glyph takes half the shorter side with a caption, 60% without. Example, 64 by 64: with a
    // caption the 32 px box sits at (16, 6.4) and the font is max(9, 64 / 5) = 12 px, in the band
    // starting at y 39.68; without one, a 38.4 px box is centred at (12.8, 12.8).
    const double glyph_side = std::min(size.width(), size.height()) * (has_caption ? 0.5 : 0.6);
    const QRectF glyph_box((size.width() - glyph_side) / 2,
                           has_caption ? size.height() * 0.1 : (size.height() - glyph_side) / 2,
                           glyph_side, glyph_side);
    draw_glyph(p, glyph, glyph_box, colour);
    if (has_caption) {
        QFont font = p.font();
        font.setPixelSize(std::max(9, size.height() / 5));
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(0, size.height() * 0.62, size.width(), size.height() * 0.38),
                   Qt::AlignCenter, caption);
    }
    return pixmap;
}

QPixmap tab_face(const QString& caption, QSize size, bool selected) {
    QPixmap pixmap(size);
    // A selected tab gets a lighter fill, a 3 px kAccent bar along the bottom and white text.
    pixmap.fill(selected ? QColor(40, 40, 44) : kBackground);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected)
        p.fillRect(QRect(0, size.height() - 3, size.width(), 3), kAccent);
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(selected ? Qt::white : kText);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, caption);
    return pixmap;
}

QPixmap preview_placeholder(QSize size) {
    // No transparent fill is needed, because the gradient below covers every pixel.
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(34, 34, 38));
    fill.setColorAt(1, QColor(18, 18, 20));
    p.fillRect(pixmap.rect(), fill);
    // The camera's box is 28% of the height, centred across and placed 22% from the top.
    const double side = size.height() * 0.28;
    draw_camera(p, QRectF((size.width() - side) / 2, size.height() * 0.22, side, side),
                QColor(70, 70, 78));
    return pixmap;
}

QPixmap top_banner(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(kBackground);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon is 12 px shorter than the banner and drawn at (10, 6), which leaves 6 px above and
    // below; the text starts 10 px after it. For a 40 px banner: a 28 px icon, with the text from
    // x = 48 across half the width.
    const int icon = size.height() - 12;
    p.drawPixmap(10, 6, app_pixmap(icon));
    QFont font = p.font();
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(icon + 20, 0, size.width() / 2, size.height()),
               Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Lumo助手"));
    return pixmap;
}

QImage greyed(const QImage& image) {
    // Converting to non-premultiplied ARGB32 lets each pixel be read and written as one QRgb whose
    // alpha is independent of its colour.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The luminance weights are 0.3, 0.59 and 0.11, and alpha is halved. Example: (200,
            // 100, 50) at alpha 255 gives 124.5, truncated to grey 124 at alpha 127.
            const int grey =
                static_cast<int>(0.3 * qRed(row[x]) + 0.59 * qGreen(row[x]) + 0.11 * qBlue(row[x]));
            row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) / 2);
        }
    }
    return out;
}

QImage scaled_light(const QImage& image, double factor) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            auto channel = [factor](int c) {
                // Each colour channel is scaled and clamped to 0..255, and alpha is untouched.
                // With factor 1.5, 200 becomes 255 and 100 becomes 150; a factor below 1 darkens.
                return std::clamp(static_cast<int>(c * factor), 0, 255);
            };
            row[x] = qRgba(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])),
                           qAlpha(row[x]));
        }
    }
    return out;
}

}  // namespace lumo_art
