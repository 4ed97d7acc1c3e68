#include "ui/lumo_dlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

bool lumo_swallows_key(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return true;
        default:
            return false;
    }
}

CLUMODlg::CLUMODlg(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void CLUMODlg::keyPressEvent(QKeyEvent* event) {
    if (!lumo_swallows_key(event))
        QWidget::keyPressEvent(event);
}

void CLUMODlg::mousePressEvent(QMouseEvent* event) {
    QWindow* handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle != nullptr) {
        handle->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
