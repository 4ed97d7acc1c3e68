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
    // A press outside a pop-up closes it (Qt does that in the base handler), also for the left
    // button; a press inside moves the window.
    const bool outside_popup =
        windowType() == Qt::Popup && !rect().contains(event->position().toPoint());
    QWindow* handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle != nullptr && !outside_popup) {
        handle->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
