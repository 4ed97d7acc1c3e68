/*
 * Supplies the shared panel look: a dark palette, sub-tab buttons laid out in a row, drawn caption
 * faces for text buttons, and preset sliders. lumo_text_button paints its face in the same fill
 * and ink colours as the palette's Base and Text roles.
 */
#include "panels/panel_style.h"

#include <QPainter>
#include <QWidget>

#include "controls/bitmap_slider.h"
#include "controls/z_button_ex.h"
#include "ui/art.h"

namespace {
constexpr int kSubTabWidth = 70;
constexpr int kSubTabHeight = 30;
constexpr int kSubTabTop = 10;
constexpr int kThumbSide = 14;
}  // namespace

void lumo_panel_style(QWidget& panel) {
    // Without auto-fill, the Window colour set below would not paint the panel's background.
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, lumo_art::kBackground);
    palette.setColor(QPalette::WindowText, lumo_art::kText);
    palette.setColor(QPalette::Base, QColor(40, 40, 44));
    palette.setColor(QPalette::Text, QColor(220, 220, 224));
    palette.setColor(QPalette::Button, QColor(48, 48, 52));
    palette.setColor(QPalette::ButtonText, QColor(220, 220, 224));
    palette.setColor(QPalette::Highlight, lumo_art::kAccent);
    panel.setPalette(palette);
}

CZButtonEx* lumo_sub_tab(QWidget* panel, const QString& caption, int index) {
    auto* tab = new CZButtonEx(panel);
    const QSize size(kSubTabWidth, kSubTabHeight);
    tab->set_images(lumo_art::tab_face(caption, size, false),
                    lumo_art::tab_face(caption, size, true));
    tab->setObjectName(QStringLiteral("sub_tab_") + caption);
    // Tabs sit 74 px apart: index 0 at x 10, index 1 at x 84.
    tab->move(10 + index * (kSubTabWidth + 4), kSubTabTop);
    return tab;
}

QPixmap lumo_caption_face(const QString& caption, QSize size, const QColor& fill,
                          const QColor& ink) {
    QPixmap pixmap(size);
    // The transparent fill keeps the corners outside the rounded frame see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lumo_art::kText, 1));
    p.setBrush(fill);
    // The half-pixel offset and the width - 1 keep the 1 px frame line whole inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, caption);
    return pixmap;
}

CZButtonEx* lumo_text_button(QWidget* parent, const QString& caption, QSize size) {
    auto* button = new CZButtonEx(parent);
    button->set_images(lumo_caption_face(caption, size, QColor(40, 40, 44), QColor(220, 220, 224)));
    button->setText(caption);
    return button;
}

CBitmapSlider* lumo_panel_slider(QWidget* parent, int maximum, int value) {
    auto* slider = new CBitmapSlider(Qt::Horizontal, parent);
    slider->set_thumb_size(QSize(kThumbSide, kThumbSide));
    slider->set_range(0, maximum);
    slider->set_pos(value);
    return slider;
}
