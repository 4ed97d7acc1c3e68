// CSystemIcon: the tray icon of the main window with its menu: "打开窗口" shows the window,
// the version line does nothing, "退出" asks to end the program. The icon shows whether the
// camera is open. A right click opens the menu, a double click restores the window. UI thread.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class CSystemIcon : public QObject {
    Q_OBJECT
public:
    explicit CSystemIcon(QObject* parent = nullptr);

    // Adds the icon to the tray (no-op when it is there) or removes it.
    void add();
    void remove();
    bool is_added() const { return added_; }
    // The camera-open picture (true) or the program picture.
    void set_camera_open(bool open);
    bool camera_open() const { return camera_open_; }

    QString tip() const { return tray_.toolTip(); }
    QMenu& menu() { return menu_; }
    QAction* open_action() { return open_; }
    QAction* version_action() { return version_; }
    QAction* exit_action() { return exit_; }

signals:
    // "打开窗口" or a double click on the icon.
    void open_requested();
    // "退出" (the main window asks for confirmation).
    void exit_requested();

private:
    QSystemTrayIcon tray_;
    QMenu menu_;
    QAction* open_;
    QAction* version_;
    QAction* exit_;
    bool added_ = false;
    bool camera_open_ = false;
};
