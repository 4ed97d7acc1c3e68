// The one way the program shows a message box. Every box goes through the current CNotifier:
// in the program a real QMessageBox, in tests a stand-in that records the box and answers it
// (testing/answering_notifier.h), so no test ever waits on a modal box. UI thread.
#pragma once

#include <QString>

class QWidget;

// The program's name in box captions and the tray tip.
extern const char* const LUMO_DISPLAY_NAME;

enum class CNotifyButtons { ok, ok_cancel, yes_no };
enum class CNotifyAnswer { ok, cancel, yes, no };

class CNotifier {
public:
    virtual ~CNotifier() = default;
    // Shows one box and returns the answer. An empty caption shows a box without caption.
    virtual CNotifyAnswer show(QWidget* parent, const QString& caption, const QString& text,
                               CNotifyButtons buttons) = 0;
};

// The notifier in use (a CMessageBoxNotifier unless replaced).
CNotifier& lumo_notifier();
// Replaces the notifier (not owned; it must outlive its use); null puts the message box back.
void lumo_set_notifier(CNotifier* notifier);

// The usual boxes: the program's name as caption, an OK box; and an OK/Cancel question that
// is true for OK.
void lumo_notify(const QString& text, QWidget* parent = nullptr);
bool lumo_confirm(const QString& text, QWidget* parent = nullptr);

// The real box: a modal QMessageBox.
class CMessageBoxNotifier : public CNotifier {
public:
    CNotifyAnswer show(QWidget* parent, const QString& caption, const QString& text,
                       CNotifyButtons buttons) override;
};
