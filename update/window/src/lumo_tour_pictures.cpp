// The pictures of the feature tour, drawn with QPainter: one scene per page over a gradient,
// with the page's title and a line of text.
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <cmath>

#include "lumo_tour_step.h"

namespace {

// One page of the tour: its title and line of text as UTF-8, the two colours of its gradient
// (top-left to bottom-right), and the function that draws its scene into a box.
struct tour_page {
    const char* title;
    const char* text;
    QColor from;
    QColor to;
    void (*scene)(QPainter&, const QRectF&);
};

// kInk is opaque white. kShade is black at alpha 50 of 255, a light darkening over whatever lies
// below.
const QColor kInk(255, 255, 255);
const QColor kShade(0, 0, 0, 50);

// Draws a five-pointed star. Ten corners alternate between radius and 0.42 of it, 36 degrees
// apart, starting straight above the centre (-90 degrees, since y grows downward). The pen and
// brush are the caller's.
void star(QPainter& p, QPointF centre, double radius) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? radius : radius * 0.42;
        const double angle = M_PI / 5 * i - M_PI / 2;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    p.drawPath(path);
}

// Scenes place their shapes at fixed pixel offsets from the box's centre: the box moves the shapes
// but never scales them.
void camera_scene(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(c.x() - 90, c.y() - 55, 180, 110), 18, 18);
    p.drawRect(QRectF(c.x() - 40, c.y() - 75, 80, 24));
    p.setBrush(QColor(255, 120, 150));
    p.drawEllipse(c, 40, 40);
    p.setBrush(kInk);
    p.drawEllipse(c + QPointF(-12, -10), 8, 8);
    p.setBrush(QColor(255, 230, 120));
    star(p, c + QPointF(110, -70), 18);
    star(p, c + QPointF(-120, 60), 12);
}

void music_scene(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    p.setBrush(kInk);
    // Seven bars, 28 px apart, all with their bottom at c.y() + 60. The height 30 + 60·|sin(0.9 i
    // + 0.4)| stays between 30 and 90; for i = 0 it is about 53.
    for (int i = 0; i < 7; ++i) {
        const double h = 30 + 60 * std::fabs(std::sin(i * 0.9 + 0.4));
        p.drawRoundedRect(QRectF(c.x() - 40 + i * 28, c.y() + 60 - h, 18, h), 6, 6);
    }
    const QPointF head(c.x() - 110, c.y() + 40);
    p.drawEllipse(head, 22, 16);
    // The stem and the flag are lines, so they need a pen. It is set back to no pen afterwards,
    // the state the scene was handed.
    p.setPen(QPen(kInk, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(head + QPointF(19, 0), head + QPointF(19, -110));
    p.drawLine(head + QPointF(19, -110), head + QPointF(52, -88));
    p.setPen(Qt::NoPen);
}

void gift_scene(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    p.setBrush(kInk);
    p.drawRect(QRectF(c.x() - 70, c.y() - 20, 140, 90));
    p.drawRect(QRectF(c.x() - 80, c.y() - 45, 160, 28));
    p.setBrush(QColor(255, 90, 122));
    p.drawRect(QRectF(c.x() - 10, c.y() - 45, 20, 115));
    p.drawEllipse(QPointF(c.x() - 22, c.y() - 58), 22, 14);
    p.drawEllipse(QPointF(c.x() + 22, c.y() - 58), 22, 14);
    p.setBrush(QColor(255, 230, 120));
    star(p, c + QPointF(-120, -60), 16);
    star(p, c + QPointF(125, -30), 22);
    star(p, c + QPointF(100, 70), 10);
}

void background_scene(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    const QRectF frame(c.x() - 150, c.y() - 90, 300, 180);
    p.setBrush(QColor(120, 200, 255));
    p.drawRoundedRect(frame, 10, 10);
    p.setBrush(QColor(90, 170, 110));
    QPainterPath hills;
    hills.moveTo(frame.bottomLeft());
    // One cubic curve from the bottom-left corner to a point 80 px below the top-right corner,
    // closed along the bottom edge, forms the hills.
    hills.cubicTo(frame.left() + 80, frame.top() + 60, frame.left() + 160, frame.bottom() - 10,
                  frame.right(), frame.top() + 80);
    hills.lineTo(frame.bottomRight());
    hills.closeSubpath();
    p.drawPath(hills);
    p.setBrush(QColor(255, 220, 90));
    p.drawEllipse(QPointF(frame.right() - 45, frame.top() + 40), 22, 22);
    p.setBrush(QColor(60, 60, 80));
    p.drawEllipse(QPointF(c.x(), c.y() - 20), 30, 30);
    p.drawRoundedRect(QRectF(c.x() - 50, c.y() + 14, 100, 76), 30, 30);
}

void record_scene(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(c.x() - 150, c.y() - 60, 300, 120), 12, 12);
    p.setBrush(kShade);
    // Eight holes, 36 px apart, along both the top and the bottom of the strip, drawn in the
    // translucent kShade.
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(c.x() - 140 + i * 36, c.y() - 54, 20, 12));
        p.drawRect(QRectF(c.x() - 140 + i * 36, c.y() + 42, 20, 12));
    }
    p.setBrush(QColor(235, 60, 70));
    p.drawEllipse(c, 30, 30);
}

void lyrics_scene(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(QRectF(c.x() - 160, c.y() - 30, 320, 26), 13, 13);
    p.drawRoundedRect(QRectF(c.x() - 120, c.y() + 16, 240, 26), 13, 13);
    p.setBrush(QColor(255, 230, 120));
    // The yellow bar covers the first 190 of the first line's 320 px, with the same rounding.
    p.drawRoundedRect(QRectF(c.x() - 160, c.y() - 30, 190, 26), 13, 13);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(c.x() - 160, c.y() - 90, 320, 40), 8, 8);
    // Text needs a pen, so one is set here and cleared after drawing. The 20 px font size changes
    // the painter's font, which the caller replaces right after the scene.
    p.setPen(QColor(255, 90, 122));
    QFont font = p.font();
    font.setPixelSize(20);
    p.setFont(font);
    p.drawText(QRectF(c.x() - 160, c.y() - 90, 320, 40), Qt::AlignCenter,
               QStringLiteral("欢迎来到我的直播间"));
    p.setPen(Qt::NoPen);
}

void live_scene(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    p.setPen(QPen(kInk, 8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        const double r = 40.0 + 28 * i;
        // drawArc takes angles in sixteenths of a degree, counter-clockwise from 3 o'clock. Each
        // ring draws -40 to 40 degrees on the right and 140 to 220 degrees on the left, at radii
        // 68, 96 and 124 px.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 140 * 16, 80 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(c, 44, 44);
    p.setBrush(QColor(255, 90, 122));
    QPainterPath play;
    play.moveTo(c + QPointF(-14, -22));
    play.lineTo(c + QPointF(24, 0));
    play.lineTo(c + QPointF(-14, 22));
    play.closeSubpath();
    p.drawPath(play);
}

// Page n of the tour is entry n - 1. The seven entries correspond to the window's seven pages.
const tour_page kPages[] = {
    {"美颜直播", "磨皮、美白、瘦脸，镜头前永远好气色", QColor(255, 120, 160), QColor(255, 170, 120),
     &camera_scene},
    {"音乐伴奏", "伴奏、音效与降噪，声音清亮动听", QColor(110, 120, 255), QColor(170, 110, 240),
     &music_scene},
    {"礼物特效", "礼物动画即点即播，直播间更热闹", QColor(255, 140, 90), QColor(255, 90, 122),
     &gift_scene},
    {"背景替换", "一键换背景，随时身处任何场景", QColor(60, 180, 200), QColor(80, 130, 240),
     &background_scene},
    {"录制回放", "精彩直播随手录下，随时回看分享", QColor(90, 100, 130), QColor(60, 70, 100),
     &record_scene},
    {"字幕歌词", "滚动字幕与卡拉OK歌词，互动更有趣", QColor(240, 110, 180), QColor(150, 90, 230),
     &lyrics_scene},
    {"一键开播", "打开直播间页面，助手自动连接开播", QColor(255, 90, 122), QColor(255, 160, 80),
     &live_scene},
};

}  // namespace

void lumo_paint_tour_picture(QPainter& painter, const QRect& area, int number) {
    // The index wraps: page 1 gives entry 0, page 7 gives entry 6, and page 0 also gives entry 6.
    const tour_page& page = kPages[(number - 1 + 7) % 7];
    QLinearGradient background(area.topLeft(), area.bottomRight());
    background.setColorAt(0, page.from);
    background.setColorAt(1, page.to);
    painter.fillRect(area, background);
    // With no pen, scenes draw their shapes without outlines.
    painter.setPen(Qt::NoPen);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Noto Sans CJK SC"));
    painter.setFont(font);
    // The scene takes the top 62% of the area, starting 20 px down. For the window's 720 × 400
    // page, the scene spans y 20 to 268, the title y 274 to 314 and the text y 316 to 344.
    const QRectF scene(area.left(), area.top() + 20, area.width(), area.height() * 0.62);
    page.scene(painter, scene);
    painter.setPen(kInk);
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    const int text_top = static_cast<int>(scene.bottom()) + 6;
    painter.drawText(QRect(area.left(), text_top, area.width(), 40), Qt::AlignCenter,
                     QString::fromUtf8(page.title));
    font.setPixelSize(16);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(area.left(), text_top + 42, area.width(), 28), Qt::AlignCenter,
                     QString::fromUtf8(page.text));
}
