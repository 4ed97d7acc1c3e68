// Global hot keys against an X server of the test's own (Xvfb), with key presses made by the
// XTEST extension as a keyboard would make them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <filesystem>
#include <string>
#include <vector>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/button_ex.h"
#include "lumo_process.h"
#include "panels/audio_effect_wnd.h"
#include "sent_messages.h"

// X11 after Qt: its macros (KeyPress, None, Bool) would break the Qt headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using lumo_test::process_until;

// Xvfb on a display number nobody uses; stopped at the end.
class XvfbServer {
public:
    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            lumo_wait_process(pid_, 20000, nullptr);
        }
    }
    bool start() {
        int number = 300 + getpid() % 500;
        while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            ++number;
        name_ = ":" + std::to_string(number);
        lumo_process_options options;
        options.detached = false;
        if (lumo_start_process("Xvfb", {name_, "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                               options, &pid_) != 0)
            return false;
        return lumo_test::wait_until([&] {
            Display* display = XOpenDisplay(name_.c_str());
            if (display != nullptr)
                XCloseDisplay(display);
            return display != nullptr;
        });
    }
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// Another program's attempt to grab the key (no modifiers): false when someone holds it.
bool grab_succeeds(Display* display, KeySym keysym) {
    static bool failed;
    failed = false;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
        failed = failed || e->error_code == BadAccess;
        return 0;
    });
    const KeyCode code = XKeysymToKeycode(display, keysym);
    const Window root = DefaultRootWindow(display);
    XGrabKey(display, code, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!failed)
        XUngrabKey(display, code, 0, root);
    XSync(display, False);
    return !failed;
}

void press(Display* display, KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumo_test::use_test_service(dir_);
        ASSERT_EQ(1, bridge_.create());
    }
    void TearDown() override { bridge_.stop(); }

    lumo_test::TempDir dir_;
    lumo_test::AnsweringNotifier boxes_;
    CServiceBridge bridge_;
};

}  // namespace

// Digit 5 on the main keyboard and on the keypad plays the middle effect of the second row;
// while the pop-up exists no other program gets the keys, after "X" they are free again.
TEST_F(HotKeyTest, DigitFiveOnBothKeyboardsPlaysTheMiddleOfTheSecondRow) {
    XvfbServer x;
    ASSERT_TRUE(x.start()) << "Xvfb could not start";
    Display* keyboard = XOpenDisplay(x.name());
    ASSERT_NE(nullptr, keyboard);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(keyboard, &event_base, &error_base, &major, &minor));

    QPointer<CAudioEffectWnd> window = new CAudioEffectWnd(bridge_, nullptr, x.name());
    std::vector<CVoiceEffect> effects;
    for (int i = 1; i <= 9; ++i)
        effects.push_back({"e" + std::to_string(i), dir_.file("e" + std::to_string(i) + ".wav")});
    window->set_effects(effects);
    EXPECT_EQ(18, window->hot_key_count());
    EXPECT_FALSE(grab_succeeds(keyboard, XK_5));
    EXPECT_FALSE(grab_succeeds(keyboard, XK_KP_5));

    lumo_test::SentMessages sent(bridge_);
    press(keyboard, XK_5);
    press(keyboard, XK_KP_5);
    press(keyboard, XK_a);  // not a hot key: nothing
    ASSERT_TRUE(process_until([&] { return sent.all.size() == 2; }));
    for (const auto& m : sent.all) {
        EXPECT_EQ(LUMO_UI_VOICE_EFFECTS, m.id);
        EXPECT_EQ(dir_.file("e5.wav"), m.record<tLUMO_UI_VOICE_EFFECTS>().path);
    }

    window->close();  // "X"
    ASSERT_TRUE(process_until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
    EXPECT_TRUE(grab_succeeds(keyboard, XK_5));
    EXPECT_TRUE(grab_succeeds(keyboard, XK_KP_5));
    XCloseDisplay(keyboard);
}

TEST_F(HotKeyTest, WithoutADisplayTheGridStillWorksByMouse) {
    CAudioEffectWnd window(bridge_, nullptr, ":999999");
    EXPECT_EQ(0, window.hot_key_count());
    window.set_effects({{"clap", dir_.file("clap.wav")}});
    lumo_test::SentMessages sent(bridge_);
    window.button(0)->click();
    ASSERT_EQ(1u, sent.all.size());
    EXPECT_EQ(dir_.file("clap.wav"), sent.all[0].record<tLUMO_UI_VOICE_EFFECTS>().path);
}
