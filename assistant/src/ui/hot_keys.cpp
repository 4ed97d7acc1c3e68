/*
 * Turns X11 key grabs into Qt signals. The constructor opens a display connection of its own and
 * watches its socket with a QSocketNotifier; add() grabs one keycode on the root window in every
 * lock variant and records it in keys_; read_events() drains the connection whenever the socket is
 * readable and emits activated for each recorded id whose keycode was pressed. keys_ is the only
 * record of grabs, so remove_all() and the destructor release what add() kept.
 */
#include "ui/hot_keys.h"

#include <X11/Xlib.h>

#include "app/trace.h"

namespace {

// NumLock is Mod2 on every common layout; the four lock combinations are grabbed.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// X11 reports a failed grab (BadAccess) asynchronously through the error handler.
bool grab_failed = false;
// Only BadAccess is noted. Returning 0 keeps the error from Xlib's default handler, which would
// end the process.
int note_grab_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        grab_failed = true;
    return 0;
}

}  // namespace

CGlobalHotKeys::CGlobalHotKeys(const char* display_name, QObject* parent) : QObject(parent) {
    // An empty or null name passes null, which makes Xlib take $DISPLAY.
    display_ =
        XOpenDisplay(display_name != nullptr && *display_name != '\0' ? display_name : nullptr);
    if (display_ == nullptr) {
        lumo_trace("hot keys: no X11 display, voice effects by mouse only\n");
        return;
    }
    // Events are read only when this connection's socket turns readable; nothing polls.
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &CGlobalHotKeys::read_events);
}

CGlobalHotKeys::~CGlobalHotKeys() {
    remove_all();
    notifier_.reset();
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

bool CGlobalHotKeys::add(unsigned long keysym, int id) {
    if (display_ == nullptr)
        return false;
    const KeyCode keycode = XKeysymToKeycode(display_, keysym);
    if (keycode == 0)
        return false;
    const Window root = DefaultRootWindow(display_);
    // The first XSync flushes earlier requests so their errors arrive before the handler is
    // swapped; the second waits for the four grabs so any BadAccess is seen before the old handler
    // returns.
    XSync(display_, False);
    // grab_failed is shared by the file, so it is cleared for each key.
    grab_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_grab_error);
    for (const unsigned modifiers : kLockVariants)
        XGrabKey(display_, keycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    // One refused variant undoes all four, including those that may have succeeded.
    if (grab_failed) {
        for (const unsigned modifiers : kLockVariants)
            XUngrabKey(display_, keycode, modifiers, root);
        XSync(display_, False);
        lumo_trace("hot keys: key %lu is taken by another program\n", keysym);
        return false;
    }
    keys_.push_back({keycode, id});
    return true;
}

void CGlobalHotKeys::remove_all() {
    if (display_ == nullptr)
        return;
    const Window root = DefaultRootWindow(display_);
    for (const key& k : keys_) {
        for (const unsigned modifiers : kLockVariants)
            XUngrabKey(display_, k.keycode, modifiers, root);
    }
    keys_.clear();
    XSync(display_, False);
}

void CGlobalHotKeys::read_events() {
    // One readable signal can cover several events, so the queue is emptied; events other than
    // KeyPress, releases included, are dropped.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != KeyPress)
            continue;
        for (const key& k : keys_) {
            // Every entry with this keycode emits, so a keycode added twice fires both ids.
            if (k.keycode == event.xkey.keycode)
                emit activated(k.id);
        }
    }
}
