/*
 * Sends every box through a replaceable current notifier, which is a file-level
 * CMessageBoxNotifier until lumo_set_notifier changes it. lumo_notify and lumo_confirm add the
 * program name as caption and reduce the answer to what they need. CMessageBoxNotifier maps
 * between the notifier's button and answer enums and QMessageBox's standard buttons.
 */
#include "ui/notifier.h"

#include <QMessageBox>

#include "app/trace.h"

const char* const LUMO_DISPLAY_NAME = "Lumo助手";

namespace {

CMessageBoxNotifier message_box;
// Points at the message box from the start, so lumo_notifier() works before any lumo_set_notifier
// call.
CNotifier* current = &message_box;

QMessageBox::StandardButtons buttons_of(CNotifyButtons buttons) {
    switch (buttons) {
        case CNotifyButtons::ok_cancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case CNotifyButtons::yes_no:
            return QMessageBox::Yes | QMessageBox::No;
        case CNotifyButtons::ok:
            break;
    }
    // CNotifyButtons::ok, and any value outside the listed ones, falls through to a single OK
    // button.
    return QMessageBox::Ok;
}

CNotifyAnswer answer_of(int button) {
    switch (button) {
        case QMessageBox::Cancel:
            return CNotifyAnswer::cancel;
        case QMessageBox::Yes:
            return CNotifyAnswer::yes;
        case QMessageBox::No:
            return CNotifyAnswer::no;
        default:
            // Ok and any code not listed above both map to ok.
            return CNotifyAnswer::ok;
    }
}

}  // namespace

CNotifier& lumo_notifier() {
    return *current;
}

void lumo_set_notifier(CNotifier* notifier) {
    current = notifier != nullptr ? notifier : &message_box;
}

void lumo_notify(const QString& text, QWidget* parent) {
    lumo_notifier().show(parent, QString::fromUtf8(LUMO_DISPLAY_NAME), text, CNotifyButtons::ok);
}

bool lumo_confirm(const QString& text, QWidget* parent) {
    return lumo_notifier().show(parent, QString::fromUtf8(LUMO_DISPLAY_NAME), text,
                                CNotifyButtons::ok_cancel) == CNotifyAnswer::ok;
}

CNotifyAnswer CMessageBoxNotifier::show(QWidget* parent, const QString& caption,
                                        const QString& text, CNotifyButtons buttons) {
    lumo_trace("message box: %s\n", text.toUtf8().constData());
    QMessageBox box(QMessageBox::Information, caption, text, buttons_of(buttons), parent);
    // System-modal on Windows: here the box stays above every window of the program.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec() blocks in its own event loop until the box closes, then returns the standard button
    // that was pressed.
    return answer_of(box.exec());
}
