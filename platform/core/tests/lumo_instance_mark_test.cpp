/*
 * Checks lumo_instance_mark. Within a process or across processes, only one holder of a name at a
 * time. A killed holder frees the name, and a child started by a holder does not keep the mark
 * once the holder releases it. Helpers are run as separate processes and report through their exit
 * codes: 0 if they got the mark, 1 if refused.
 */
#include "lumo_instance_mark.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "platform_test_util.h"

namespace {

using platform_test::finish_helper;
using platform_test::run_helper;
using platform_test::start_helper;
using platform_test::unique_name;

// The marks (and the helpers' marks, through the environment) live in the test's own folder.
class PlatformInstanceMark : public ::testing::Test {
protected:
    // TMPDIR points into the test's temp folder, and started helpers inherit it, so every mark
    // lands there; TearDown restores the old value or unsets it.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        saved_ = old != nullptr ? old : "";
        setenv("TMPDIR", temp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", saved_.c_str(), 1);
        }
    }
    lumo_test::TempDir temp_;
    std::string saved_;
};

TEST_F(PlatformInstanceMark, SecondMarkOfTheSameNameIsRefusedUntilReleased) {
    const std::string n = unique_name("mark_local");
    lumo_instance_mark first, second;
    ASSERT_TRUE(first.acquire(n.c_str()));
    EXPECT_TRUE(first.is_held());
    EXPECT_FALSE(second.acquire(n.c_str()));
    EXPECT_EQ(errno, EWOULDBLOCK);
    first.release();
    EXPECT_TRUE(second.acquire(n.c_str()));
    // The mark file lies in TMPDIR under lumo-<effective uid>, named after unique_name's result
    // with "Global" joined by "_" and ".instance" appended.
    EXPECT_EQ(second.path(),
              temp_.file("lumo-" + std::to_string(geteuid()) + "/" + "Global_lumo_test_" +
                         std::to_string(getpid()) + "_mark_local.instance"));
}

TEST_F(PlatformInstanceMark, SecondProcessIsRefusedWhileTheFirstHoldsIt) {
    const std::string n = unique_name("mark_cross");
    lumo_instance_mark mine;
    ASSERT_TRUE(mine.acquire(n.c_str()));
    EXPECT_EQ(run_helper({"instance-mark", n}), 1);
    mine.release();
    EXPECT_EQ(run_helper({"instance-mark", n}), 0);
}

TEST_F(PlatformInstanceMark, MarkOfAKilledProcessIsFreeAgain) {
    const std::string n = unique_name("mark_killed");
    const std::string ready = temp_.file("ready");
    const pid_t holder = start_helper({"instance-mark", n, ready});
    ASSERT_TRUE(platform_test::wait_for_file(ready));
    lumo_instance_mark mine;
    EXPECT_FALSE(mine.acquire(n.c_str()));
    kill(holder, SIGKILL);
    // finish_helper reports death by a signal as the negated signal number.
    EXPECT_EQ(finish_helper(holder), -SIGKILL);
    EXPECT_TRUE(mine.acquire(n.c_str()));
}

TEST_F(PlatformInstanceMark, StartedProcessesDoNotInheritTheMark) {
    const std::string n = unique_name("mark_inherit");
    lumo_instance_mark mine;
    ASSERT_TRUE(mine.acquire(n.c_str()));
    const pid_t sleeper = start_helper({"sleep", "3000"});
    // Released while the child is still alive, so a success afterwards shows the child held no
    // copy of the mark.
    mine.release();
    EXPECT_EQ(run_helper({"instance-mark", n}), 0) << "the sleeping child does not hold it";
    kill(sleeper, SIGKILL);
    finish_helper(sleeper);
}

}  // namespace
