// CGlobalHotKeys: keys that reach this program whatever window has the focus (global hot
// keys), made with X11 key grabs on the root window of a display connection of its own. Each
// key is grabbed with and without NumLock and CapsLock, so the locks do not get in the way.
// Without an X11 display (Wayland, offscreen) nothing is grabbed and available() is false: the
// program then works by mouse. A key another program holds cannot be grabbed (logged). UI
// thread; the destructor releases every grab.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <vector>

typedef struct _XDisplay Display;

class CGlobalHotKeys : public QObject {
    Q_OBJECT
public:
    // display_name: the X11 display ("" or null: $DISPLAY).
    explicit CGlobalHotKeys(const char* display_name = nullptr, QObject* parent = nullptr);
    ~CGlobalHotKeys() override;

    bool available() const { return display_ != nullptr; }
    // Grabs the key of keysym (an X11 KeySym) without modifiers; activated(id) reports it.
    // False when it could not be grabbed.
    bool add(unsigned long keysym, int id);
    // Releases every grab.
    void remove_all();
    int count() const { return static_cast<int>(keys_.size()); }

signals:
    void activated(int id);

private:
    struct key {
        unsigned char keycode;
        int id;
    };
    void read_events();

    Display* display_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<key> keys_;
};
