// What the panels of the panel area share: their size, the row of sub-panel tabs at the top
// and the dark look of their standard controls; their drawn text buttons and sliders. UI thread.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class CBitmapSlider;
class CZButtonEx;
class QWidget;

// The panel area of the main window.
constexpr int kPanelWidth = 310;
constexpr int kPanelHeight = 441;
// Sub-panels fill the panel from this far below its top.
constexpr int kSubPanelTop = 50;

// Dark background and light text for the standard controls of a panel.
void lumo_panel_style(QWidget& panel);
// The index-th tab of a panel's sub-panel row (two-state: checked = selected).
CZButtonEx* lumo_sub_tab(QWidget* panel, const QString& caption, int index);
// A button face: a rounded frame filled with `fill`, the caption in `ink` in the middle.
QPixmap lumo_caption_face(const QString& caption, QSize size, const QColor& fill,
                          const QColor& ink);
// A one-state drawn button with a caption ("reset", "default", "OK", ...), of the given size.
CZButtonEx* lumo_text_button(QWidget* parent, const QString& caption, QSize size);
// A horizontal drawn slider over 0..maximum at `value`.
CBitmapSlider* lumo_panel_slider(QWidget* parent, int maximum, int value);
