/*
 * Builds the tray menu and icon once. It turns the open and exit actions and double clicks into
 * signals, and keeps the added and camera-open flags in step with showing, hiding and changing the
 * icon picture.
 */
#include "ui/system_icon.h"

#include "ui/art.h"
#include "ui/notifier.h"

// The version the tray menu shows.
constexpr const char* kVersionText = "版本:1.0.108";

CSystemIcon::CSystemIcon(QObject* parent) : QObject(parent) {
    open_ = menu_.addAction(QStringLiteral("打开窗口"));
    version_ = menu_.addAction(QString::fromUtf8(kVersionText));
    exit_ = menu_.addAction(QStringLiteral("退出"));
    menu_.setDefaultAction(open_);
    tray_.setContextMenu(&menu_);
    tray_.setIcon(lumo_art::app_icon(false));
    // The tip is cut to at most 128 characters.
    tray_.setToolTip(QString::fromUtf8(LUMO_DISPLAY_NAME).append(" happy everyday").left(128));
    connect(open_, &QAction::triggered, this, &CSystemIcon::open_requested);
    connect(exit_, &QAction::triggered, this, &CSystemIcon::exit_requested);
    connect(&tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a double click restores the window; other activations, such as a single
                // click, do nothing here.
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit open_requested();
            });
}

void CSystemIcon::add() {
    added_ = true;
    tray_.show();
}

void CSystemIcon::remove() {
    added_ = false;
    tray_.hide();
}

void CSystemIcon::set_camera_open(bool open) {
    camera_open_ = open;
    tray_.setIcon(lumo_art::app_icon(open));
}
