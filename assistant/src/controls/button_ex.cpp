/*
 * Forwards each click as cell_clicked with the row and column given at construction.
 */
#include "controls/button_ex.h"

CButtonEx::CButtonEx(int row, int column, std::string path, QWidget* parent)
    : CZButtonEx(parent), row_(row), column_(column), path_(std::move(path)) {
    connect(this, &QAbstractButton::clicked, this, [this] { emit cell_clicked(row_, column_); });
}
