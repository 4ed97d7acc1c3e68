// CLUMODlg: the base of the main window, every panel and every dialog of the program.
// Escape and Enter change nothing (no window is closed by the keyboard), and a left-button
// press on a part of the window that does not handle it itself drags the top-level window.
#pragma once

#include <QWidget>

class QKeyEvent;

// True (and the event accepted) for Escape and Enter, which no window of the program acts on.
bool lumo_swallows_key(QKeyEvent* event);

class CLUMODlg : public QWidget {
    Q_OBJECT
public:
    explicit CLUMODlg(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
