// What the panels of the panel area share: their size, the row of sub-panel tabs at the top
// and the dark look of their standard controls. UI thread.
#pragma once

#include <QString>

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
