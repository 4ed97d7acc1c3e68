// The update wait dialog in this process, driven through the window-message channel as the
// updater drives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>

#include "app/login_dlg.h"
#include "assistant_test_util.h"
#include "lumo_window_msg.h"

namespace {

// Each run gets its own object namespace, suffixed with the process id, and its own runtime
// folder. Posted window messages therefore reach only the dialog made in this process.
class UpdateWait : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LUMO_OBJECT_NAMESPACE", ("update-wait-" + std::to_string(getpid())).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("LUMO_OBJECT_NAMESPACE"); }

    // Posts LUMO_WM_CHECK_UPDATE to the dialog's window name, as the updater would. A failed
    // ASSERT ends only this helper, not the test.
    static void post(uint64_t wparam, int64_t lparam) {
        ASSERT_EQ(0, lumo_post_window_message(CLoginDlg::kWindowName, LUMO_WM_CHECK_UPDATE, wparam,
                                              lparam));
    }

    lumo_test::TempDir dir_;
};

}  // namespace

TEST_F(UpdateWait, EndsByItselfWhenNoUpdaterAnswers) {
    // 300 is the silence limit. With nothing posted, wait() returns no_answer once it runs out,
    // and the checking text is still shown.
    CLoginDlg wait(300);
    ASSERT_TRUE(wait.window_created());
    EXPECT_EQ("正在检查版本信息...", wait.text());
    EXPECT_EQ(CUpdateWait::no_answer, wait.wait());
}

TEST_F(UpdateWait, AnswerTwoGoesOnAndAnswerOneEnds) {
    struct Case {
        uint64_t wparam;
        CUpdateWait result;
        QString text;
    };
    // Answer 2 continues and keeps the checking text. Answer 1 ends the program and shows the
    // failure text.
    for (const Case& c : {Case{2, CUpdateWait::go_on, "正在检查版本信息..."},
                          Case{1, CUpdateWait::end_program, "更新失败 请稍后重试"}}) {
        SCOPED_TRACE(c.wparam);
        // A silence limit far beyond the answer's delay: only the answer ends this wait.
        CLoginDlg wait(600000);
        post(c.wparam, 0);
        EXPECT_EQ(c.result, wait.wait());
        EXPECT_EQ(c.text, wait.text());
    }
}

TEST_F(UpdateWait, ProgressMovesTheBarAndAHundredHidesTheDialog) {
    CLoginDlg wait(600000);
    // Both timers fire inside wait()'s own event loop. The first posts progress 40 (lparam). The
    // second then inspects the dialog while wait() is still running.
    QTimer::singleShot(0, [] { post(0, 40); });
    bool seen_progress = false, hidden_at_100 = false;
    QTimer::singleShot(0, [&] {
        seen_progress = lumo_test::process_until([&] { return wait.progress() == 40; });
        EXPECT_EQ("正在更新....", wait.text());
        EXPECT_TRUE(wait.isVisible());
        // Escape does not close it.
        QTest::keyClick(&wait, Qt::Key_Escape);
        EXPECT_TRUE(wait.isVisible());
        // Progress 100 hides the dialog but does not end the wait. Only the later answer 2 does,
        // which is why wait() returns go_on.
        post(0, 100);
        hidden_at_100 = lumo_test::process_until([&] { return !wait.isVisible(); });
        EXPECT_EQ(100, wait.progress());
        post(2, 100);
    });
    EXPECT_EQ(CUpdateWait::go_on, wait.wait());
    EXPECT_TRUE(seen_progress);
    EXPECT_TRUE(hidden_at_100);
}
