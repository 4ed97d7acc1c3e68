#include "panels/panel_style.h"

#include <QWidget>

#include "controls/z_button_ex.h"
#include "ui/art.h"

namespace {
constexpr int kSubTabWidth = 70;
constexpr int kSubTabHeight = 30;
constexpr int kSubTabTop = 10;
}  // namespace

void lumo_panel_style(QWidget& panel) {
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
    tab->move(10 + index * (kSubTabWidth + 4), kSubTabTop);
    return tab;
}
