// CButtonEx: a drawn button in a cell of the voice-effect grid. It keeps its cell (row from 0,
// column 1..3) and the effect's file path, and a click emits cell_clicked(row, column) for the
// grid's window. Drawn, pressed and hovered like CZButtonEx. UI thread.
#pragma once

#include <string>

#include "controls/z_button_ex.h"

class CButtonEx : public CZButtonEx {
    Q_OBJECT
public:
    CButtonEx(int row, int column, std::string path, QWidget* parent = nullptr);

    int row() const { return row_; }
    int column() const { return column_; }
    const std::string& path() const { return path_; }

signals:
    void cell_clicked(int row, int column);

private:
    int row_;
    int column_;
    std::string path_;
};
