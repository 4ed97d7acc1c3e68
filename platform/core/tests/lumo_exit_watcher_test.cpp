/*
 * Checks lumo_exit_watcher. After start, setting the named event "Global\lumo_exit" runs the given
 * action once; stop ends the watch without running it; with no action, the process exits with code
 * 0. Also checks that lumo_block_stop_signals blocks SIGTERM and SIGINT, so they stay pending and
 * can be collected with sigtimedwait.
 */
#include "lumo_exit_watcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "lumo_test_support.h"

namespace {

class ExitWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        // A namespace named after this pid keeps the exit event apart from the one other processes
        // running these tests would see.
        setenv("LUMO_OBJECT_NAMESPACE", ("exit-" + std::to_string(getpid())).c_str(), 1);
    }
    void TearDown() override { unsetenv("LUMO_OBJECT_NAMESPACE"); }
};

TEST_F(ExitWatcher, SettingTheExitEventRunsTheExitOnce) {
    std::atomic<int> exits{0};
    lumo_exit_watcher watcher;
    ASSERT_EQ(watcher.start([&] { ++exits; }), 0);
    lumo_named_event exit_event;
    // start created the event, so opening it here reports already_exists.
    ASSERT_EQ(exit_event.open("Global\\lumo_exit"), lumo_open_result::already_exists);
    EXPECT_EQ(exits, 0);
    exit_event.set();
    EXPECT_TRUE(lumo_test::wait_until([&] { return exits == 1; }));
    watcher.stop();
    EXPECT_EQ(exits, 1);
}

TEST_F(ExitWatcher, StopEndsTheWatchWithoutExiting) {
    std::atomic<int> exits{0};
    lumo_exit_watcher watcher;
    ASSERT_EQ(watcher.start([&] { ++exits; }), 0);
    watcher.stop();
    lumo_named_event exit_event;
    exit_event.open_or_create("Global\\lumo_exit", true, false);
    exit_event.set();
    EXPECT_EQ(exits, 0);
}

TEST_F(ExitWatcher, WithoutAnActionTheProcessEndsWithCodeZero) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Forked so the default exit ends only the child: exit code 3 means start failed, and 4 means
    // the child was still alive after 60 s.
    if (child == 0) {
        lumo_exit_watcher watcher;
        if (watcher.start() != 0)
            _exit(3);
        lumo_named_event exit_event;
        exit_event.open("Global\\lumo_exit");
        exit_event.set();
        sleep(60);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StopSignals, AreBlockedAndWaitedFor) {
    const sigset_t set = lumo_block_stop_signals();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Sent to this thread, where the signal is blocked, so it stays pending until sigtimedwait
        // takes it within 10 s.
        ASSERT_EQ(pthread_kill(pthread_self(), signal), 0);  // pending, not delivered
        const timespec limit{10, 0};
        EXPECT_EQ(sigtimedwait(&set, nullptr, &limit), signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace
