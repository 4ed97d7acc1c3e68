/*
 * Checks the cross-process named objects: events, semaphores and mutexes share one name space that
 * maps to per-user shared memory. Each test takes fresh names from the fixture and uses it to
 * unlink their shared memory afterwards. Waits are tried within a thread, across threads and
 * across helper processes, which report through exit codes. The tests cover what happens when a
 * holder ends, aborts or is killed: an object with no handles left disappears, and a mutex left
 * held goes to the next locker as abandoned.
 */
#include "lumo_named_object.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform_test_util.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform_test::finish_helper;
using platform_test::run_helper;
using platform_test::start_helper;
using platform_test::unique_name;

// Every test gets its own names and removes their shared memory at the end.
class PlatformNamed : public ::testing::Test {
protected:
    // Every name handed out is recorded, so TearDown can unlink its shared memory even when the
    // test fails early.
    std::string name(const std::string& purpose) {
        names_.push_back(unique_name(purpose));
        return names_.back();
    }
    void TearDown() override {
        for (const std::string& n : names_)
            platform_test::unlink_object(n);
    }
    lumo_test::TempDir temp_;

private:
    std::vector<std::string> names_;
};

// Looks for the backing shared memory directly, apart from lumo_named_object_exists.
bool shm_file_exists(const std::string& name) {
    const std::string shm = lumo_named_object_shm_name(name.c_str());
    const int fd = shm_open(shm.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// ---- names ----

TEST_F(PlatformNamed, SpecNamesMapToPerUserSharedMemoryNames) {
    // Names become "/lumo-<euid>-" plus the name: "Global\" turns into "Global_", "Local\" is
    // dropped, '/' and ' ' are percent-encoded, and a 300-character name gives "".
    const std::string uid = std::to_string(geteuid());
    EXPECT_EQ(lumo_named_object_shm_name("Global\\lumo_exit"),
              "/lumo-" + uid + "-Global_lumo_exit");
    EXPECT_EQ(lumo_named_object_shm_name("lumo_audio_effect"),
              "/lumo-" + uid + "-lumo_audio_effect");
    EXPECT_EQ(lumo_named_object_shm_name("Local\\a/b c"), "/lumo-" + uid + "-a%2Fb%20c");
    EXPECT_EQ(lumo_named_object_shm_name(std::string(300, 'x').c_str()), "");
}

TEST_F(PlatformNamed, NamespaceFromTheEnvironmentKeepsObjectsApart) {
    const std::string uid = std::to_string(geteuid());
    setenv("LUMO_OBJECT_NAMESPACE", "test 7", 1);
    // The namespace is percent-encoded too and joined to the name with '.', so an object created
    // inside it is not found once the variable is unset.
    EXPECT_EQ(lumo_named_object_shm_name("Global\\lumo_exit"),
              "/lumo-" + uid + "-test%207.Global_lumo_exit");
    lumo_named_event inside;
    ASSERT_EQ(inside.open_or_create("Global\\lumo_namespace_test", true, false),
              lumo_open_result::created);
    EXPECT_TRUE(lumo_named_object_exists("Global\\lumo_namespace_test"));
    unsetenv("LUMO_OBJECT_NAMESPACE");
    EXPECT_FALSE(lumo_named_object_exists("Global\\lumo_namespace_test"));
    EXPECT_EQ(lumo_named_object_shm_name("Global\\lumo_exit"),
              "/lumo-" + uid + "-Global_lumo_exit");
}

TEST_F(PlatformNamed, TooLongOrEmptyNameFails) {
    lumo_named_event event;
    EXPECT_EQ(event.open_or_create(std::string(300, 'x').c_str(), true, false),
              lumo_open_result::failed);
    EXPECT_EQ(event.open_or_create("", true, false), lumo_open_result::failed);
    EXPECT_FALSE(event.is_open());
    // A handle that failed to open reports failed on wait and false on set.
    EXPECT_EQ(event.wait(0), lumo_wait_result::failed);
    EXPECT_FALSE(event.set());
}

// ---- open, exist, lifetime ----

TEST_F(PlatformNamed, OpenOrCreateReportsWhetherTheObjectAlreadyExisted) {
    const std::string n = name("exists");
    EXPECT_FALSE(lumo_named_object_exists(n.c_str()));
    lumo_named_event first, second, third;
    EXPECT_EQ(third.open(n.c_str()), lumo_open_result::not_found);
    // The two flags are manual reset and initial state, as the manual- and auto-reset tests below
    // show.
    EXPECT_EQ(first.open_or_create(n.c_str(), true, false), lumo_open_result::created);
    EXPECT_TRUE(lumo_named_object_exists(n.c_str()));
    EXPECT_EQ(second.open_or_create(n.c_str(), true, false), lumo_open_result::already_exists);
    EXPECT_EQ(third.open(n.c_str()), lumo_open_result::already_exists);
    EXPECT_EQ(first.name(), n);
}

// The object lives as long as any handle does: after a.close, b still sees the set state. Once
// both handles leave the scope, the name and its shared memory are gone, and a new event of the
// same name starts unset.
TEST_F(PlatformNamed, ObjectGoesAwayWithItsLastHandle) {
    const std::string n = name("lifetime");
    {
        lumo_named_event a, b;
        ASSERT_EQ(a.open_or_create(n.c_str(), true, false), lumo_open_result::created);
        ASSERT_EQ(b.open(n.c_str()), lumo_open_result::already_exists);
        ASSERT_TRUE(a.set());
        a.close();
        EXPECT_TRUE(lumo_named_object_exists(n.c_str())) << "b still holds it";
        EXPECT_EQ(b.wait(0), lumo_wait_result::signalled);
    }
    EXPECT_FALSE(lumo_named_object_exists(n.c_str()));
    EXPECT_FALSE(shm_file_exists(n)) << "the last close removes the shared memory";
    lumo_named_event again;
    EXPECT_EQ(again.open_or_create(n.c_str(), true, false), lumo_open_result::created);
    EXPECT_EQ(again.wait(0), lumo_wait_result::timeout) << "a fresh event is not set";
}

TEST_F(PlatformNamed, OneNameSpaceForAllKinds) {
    const std::string n = name("kinds");
    lumo_named_mutex mutex;
    ASSERT_EQ(mutex.open_or_create(n.c_str(), false), lumo_open_result::created);
    lumo_named_event event;
    lumo_named_semaphore semaphore;
    // A name held by a mutex refuses both other kinds with wrong_kind, and the refused handle
    // stays closed.
    EXPECT_EQ(event.open_or_create(n.c_str(), true, false), lumo_open_result::wrong_kind);
    EXPECT_EQ(semaphore.open(n.c_str()), lumo_open_result::wrong_kind);
    EXPECT_FALSE(event.is_open());
}

TEST_F(PlatformNamed, HandlesMove) {
    const std::string n = name("move");
    lumo_named_event a;
    ASSERT_EQ(a.open_or_create(n.c_str(), true, false), lumo_open_result::created);
    // A moved-from handle is closed, and the object survives through the handle it moved to.
    lumo_named_event b(std::move(a));
    EXPECT_FALSE(a.is_open());
    EXPECT_TRUE(b.set());
    lumo_named_event c;
    c = std::move(b);
    EXPECT_EQ(c.wait(0), lumo_wait_result::signalled);
    EXPECT_TRUE(lumo_named_object_exists(n.c_str()));
}

// ---- events ----

TEST_F(PlatformNamed, ManualResetEventReleasesEveryWaiterUntilReset) {
    const std::string n = name("manual");
    lumo_named_event event;
    ASSERT_EQ(event.open_or_create(n.c_str(), true, false), lumo_open_result::created);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            lumo_named_event mine;
            mine.open(n.c_str());
            if (mine.wait(20000) == lumo_wait_result::signalled)
                ++released;
        });
    }
    // Gives the four waiters time to block, so the set below has to wake them rather than find the
    // event already set.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(released, 0);
    EXPECT_TRUE(event.set());
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 4);
    EXPECT_EQ(event.wait(0), lumo_wait_result::signalled) << "stays set";
    EXPECT_TRUE(event.reset());
    EXPECT_EQ(event.wait(0), lumo_wait_result::timeout);
}

TEST_F(PlatformNamed, AutoResetEventReleasesOneWaitPerSet) {
    const std::string n = name("auto");
    lumo_named_event event;
    ASSERT_EQ(event.open_or_create(n.c_str(), false, true), lumo_open_result::created);
    EXPECT_EQ(event.wait(0), lumo_wait_result::signalled) << "created set";
    EXPECT_EQ(event.wait(0), lumo_wait_result::timeout) << "and cleared by the wait";
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.wait(20000) == lumo_wait_result::signalled)
                ++released;
        });
    }
    // Each round sets once, waits for exactly one more release, then waits another 20 ms to see
    // that no second waiter slipped through.
    for (int expected = 1; expected <= 3; ++expected) {
        std::this_thread::sleep_for(20ms);
        event.set();
        ASSERT_TRUE(lumo_test::wait_until([&] { return released == expected; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(released, expected) << "one set releases one waiter";
    }
    for (auto& t : waiters)
        t.join();
}

TEST_F(PlatformNamed, EventWaitTimesOutAfterItsTimeout) {
    const std::string n = name("timeout");
    lumo_named_event event;
    ASSERT_EQ(event.open_or_create(n.c_str(), true, false), lumo_open_result::created);
    const auto begin = Clock::now();
    EXPECT_EQ(event.wait(100), lumo_wait_result::timeout);
    const auto waited = Clock::now() - begin;
    // 99 ms rather than 100 leaves room for millisecond rounding in the timeout.
    EXPECT_GE(waited, 99ms);
    EXPECT_LT(waited, 5s);
}

TEST_F(PlatformNamed, EventSetInAnotherProcessWakesWaiterHere) {
    const std::string n = name("cross_set");
    lumo_named_event event;
    ASSERT_EQ(event.open_or_create(n.c_str(), true, false), lumo_open_result::created);
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = event.wait(30000) == lumo_wait_result::signalled; });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(run_helper({"set-event", n}), 0);
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST_F(PlatformNamed, EventSetHereWakesWaiterInAnotherProcess) {
    const std::string n = name("cross_wait");
    lumo_named_event event;
    // Auto reset and not set, so the helper's wait below can end only through this set.
    ASSERT_EQ(event.open_or_create(n.c_str(), false, false), lumo_open_result::created);
    const pid_t helper = start_helper({"wait-event", n, "30000"});
    ASSERT_GT(helper, 0);
    std::this_thread::sleep_for(200ms);  // let it block
    event.set();
    EXPECT_EQ(finish_helper(helper), 0) << "the helper was woken, not timed out";
    EXPECT_EQ(event.wait(0), lumo_wait_result::timeout) << "the helper consumed the auto reset";
}

TEST_F(PlatformNamed, EventWaitInAnotherProcessTimesOut) {
    const std::string n = name("cross_timeout");
    lumo_named_event event;
    ASSERT_EQ(event.open_or_create(n.c_str(), true, false), lumo_open_result::created);
    // The "wait-event" helper exits 1 on timeout, and "set-event" exits 2 when the event cannot be
    // opened.
    EXPECT_EQ(run_helper({"wait-event", n, "100"}), 1);
    EXPECT_EQ(run_helper({"set-event", name("never_made")}), 2) << "open of a missing event";
}

TEST_F(PlatformNamed, OneInstanceEventRefusedToSecondProcessAndFreedByCrash) {
    const std::string n = name("one");
    const std::string ready = temp_.file("ready");
    const pid_t first = start_helper({"one-instance-event", n, ready});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(platform_test::wait_for_file(ready));
    // The first helper created the event and still holds it, so a second one exits 1.
    EXPECT_EQ(run_helper({"one-instance-event", n}), 1) << "second instance sees the first";
    lumo_named_event mine;
    EXPECT_EQ(mine.open_or_create(n.c_str(), true, false), lumo_open_result::already_exists);
    mine.close();
    kill(first, SIGKILL);
    EXPECT_EQ(finish_helper(first), -SIGKILL);
    EXPECT_EQ(run_helper({"one-instance-event", n}), 0) << "a killed instance leaves no mark";
}

// ---- semaphores ----

TEST_F(PlatformNamed, SemaphoreCountsUpToItsMaximum) {
    const std::string n = name("sem_max");
    lumo_named_semaphore sem;
    // Initial count 0, maximum 2. Trace: release 1 gives 1 (previous 0); adding 2 would give 3, so
    // it fails; release 1 gives 2 (previous 1); one more would pass 2. Two waits take the count to
    // 0, the third times out, and releasing 0 is refused.
    ASSERT_EQ(sem.open_or_create(n.c_str(), 0, 2), lumo_open_result::created);
    uint32_t previous = 99;
    EXPECT_TRUE(sem.release(1, &previous));
    EXPECT_EQ(previous, 0u);
    EXPECT_FALSE(sem.release(2)) << "1 + 2 passes the maximum";
    EXPECT_TRUE(sem.release(1, &previous));
    EXPECT_EQ(previous, 1u);
    EXPECT_FALSE(sem.release(1));
    EXPECT_EQ(sem.wait(0), lumo_wait_result::signalled);
    EXPECT_EQ(sem.wait(0), lumo_wait_result::signalled);
    EXPECT_EQ(sem.wait(0), lumo_wait_result::timeout);
    EXPECT_FALSE(sem.release(0));
}

TEST_F(PlatformNamed, SemaphoreRefusesCountsOutOfRange) {
    lumo_named_semaphore sem;
    // An initial count above the maximum, or a maximum of 0, is refused.
    EXPECT_EQ(sem.open_or_create(name("sem_bad").c_str(), 2, 1), lumo_open_result::failed);
    EXPECT_EQ(sem.open_or_create(name("sem_zero").c_str(), 0, 0), lumo_open_result::failed);
}

TEST_F(PlatformNamed, SemaphoreWaitTimesOutWithoutReleaseAndWakesOnRelease) {
    const std::string n = name("sem_wake");
    lumo_named_semaphore sem;
    ASSERT_EQ(sem.open_or_create(n.c_str(), 0, 1), lumo_open_result::created);
    auto begin = Clock::now();
    EXPECT_EQ(sem.wait(80), lumo_wait_result::timeout);
    EXPECT_GE(Clock::now() - begin, 79ms);

    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        sem.release();
    });
    begin = Clock::now();
    EXPECT_EQ(sem.wait(20000), lumo_wait_result::signalled);
    EXPECT_LT(Clock::now() - begin, 10s);
    releaser.join();
}

TEST_F(PlatformNamed, SemaphoreReleasedByAnotherProcessWakesWaiterHere) {
    // The version-check request: the updater waits on "Global\lumo_update"
    // (0, 1) and the assistant releases it once.
    const std::string n = name("update");
    lumo_named_semaphore sem;
    ASSERT_EQ(sem.open_or_create(n.c_str(), 0, 1), lumo_open_result::created);
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = sem.wait(30000) == lumo_wait_result::signalled; });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(run_helper({"release-semaphore", n, "1"}), 0);
    waiter.join();
    EXPECT_TRUE(woke);
    // The waiter took the first release, so the count goes 0 to 1 here; the next release would
    // make it 2, past the maximum of 1, and the helper exits 1.
    EXPECT_EQ(run_helper({"release-semaphore", n, "1"}), 0);
    EXPECT_EQ(run_helper({"release-semaphore", n, "1"}), 1) << "past the maximum";
}

// ---- mutexes ----

TEST_F(PlatformNamed, MutexBelongsToOneThreadAndMayBeTakenAgainByIt) {
    const std::string n = name("recursive");
    lumo_named_mutex mutex;
    ASSERT_EQ(mutex.open_or_create(n.c_str(), false), lumo_open_result::created);
    // Owned by the locking thread and counted: two locks need two unlocks, and another thread can
    // neither unlock it nor take it while it is held.
    EXPECT_EQ(mutex.lock(0), lumo_wait_result::signalled);
    EXPECT_EQ(mutex.lock(LUMO_INFINITE), lumo_wait_result::signalled);
    std::thread other([&] {
        EXPECT_FALSE(mutex.unlock()) << "not the owner";
        EXPECT_EQ(mutex.lock(50), lumo_wait_result::timeout);
    });
    other.join();
    EXPECT_TRUE(mutex.unlock());
    EXPECT_TRUE(mutex.unlock());
    EXPECT_FALSE(mutex.unlock()) << "released as often as taken";
    std::thread again([&] {
        EXPECT_EQ(mutex.lock(1000), lumo_wait_result::signalled);
        EXPECT_TRUE(mutex.unlock());
    });
    again.join();
}

TEST_F(PlatformNamed, InitiallyOwnedAppliesOnlyToTheCreator) {
    const std::string n = name("owned");
    lumo_named_mutex creator;
    ASSERT_EQ(creator.open_or_create(n.c_str(), true), lumo_open_result::created);
    std::thread other([&] {
        lumo_named_mutex opener;
        // initially owned is ignored for an opener, so the creator keeps the mutex and the
        // opener's lock times out.
        EXPECT_EQ(opener.open_or_create(n.c_str(), true), lumo_open_result::already_exists);
        EXPECT_EQ(opener.lock(50), lumo_wait_result::timeout) << "the creator owns it";
    });
    other.join();
    EXPECT_TRUE(creator.unlock());
}

TEST_F(PlatformNamed, MutexAbandonedByEndedThreadGoesToNextWaiterAsAbandoned) {
    const std::string n = name("thread_died");
    lumo_named_mutex mutex;
    ASSERT_EQ(mutex.open_or_create(n.c_str(), false), lumo_open_result::created);
    // The thread ends still holding the lock, so the next lock gets it as abandoned, and it is an
    // ordinary mutex again after the unlock.
    std::thread([&] { EXPECT_EQ(mutex.lock(1000), lumo_wait_result::signalled); }).join();
    EXPECT_EQ(mutex.lock(1000), lumo_wait_result::abandoned);
    EXPECT_TRUE(mutex.unlock());
    EXPECT_EQ(mutex.lock(1000), lumo_wait_result::signalled) << "usable again";
    EXPECT_TRUE(mutex.unlock());
}

TEST_F(PlatformNamed, MutexHeldInAnotherProcessMakesWaitTimeOut) {
    const std::string n = name("held");
    const std::string ready = temp_.file("ready");
    lumo_named_mutex mutex;
    ASSERT_TRUE(lumo_open_ok(mutex.open_or_create(n.c_str(), false)));
    const pid_t holder = start_helper({"hold-mutex", n, "wait", ready});
    ASSERT_TRUE(platform_test::wait_for_file(ready));
    const auto begin = Clock::now();
    EXPECT_EQ(mutex.lock(100), lumo_wait_result::timeout);
    EXPECT_GE(Clock::now() - begin, 99ms);
    kill(holder, SIGKILL);
    finish_helper(holder);
    // The killed holder leaves the mutex abandoned; the lock here still takes ownership, which the
    // unlock then returns.
    EXPECT_EQ(mutex.lock(1000), lumo_wait_result::abandoned);
    EXPECT_TRUE(mutex.unlock());
}

TEST_F(PlatformNamed, ProcessThatDiesHoldingMutexDoesNotBlockTheNextOwner) {
    struct Case {
        const char* how;
        int exit_code;
    };
    const Case cases[] = {
        {"exit", platform_test::kDiedHolding}, {"abort", -SIGABRT}, {"kill", -SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string n = name(std::string("died_") + c.how);
        const std::string ready = temp_.file(std::string("ready_") + c.how);
        lumo_named_mutex mutex;
        ASSERT_EQ(mutex.open_or_create(n.c_str(), false), lumo_open_result::created);
        const pid_t holder = start_helper({"hold-mutex", n, c.how, ready});
        ASSERT_GT(holder, 0);
        EXPECT_EQ(finish_helper(holder), c.exit_code);
        // Checked after the helper has ended, so a ready file shows it really held the mutex when
        // it died.
        EXPECT_TRUE(platform_test::wait_for_file(ready)) << "it did take the mutex";
        EXPECT_EQ(mutex.lock(5000), lumo_wait_result::abandoned);
        EXPECT_TRUE(mutex.unlock());
        EXPECT_EQ(run_helper({"lock-mutex", n, "5000"}), 0) << "and another process can take it";
    }
}

TEST_F(PlatformNamed, WaiterInAnotherProcessGetsMutexWhenHolderIsKilled) {
    const std::string n = name("handover");
    const std::string ready = temp_.file("ready");
    lumo_named_mutex mutex;
    ASSERT_TRUE(lumo_open_ok(mutex.open_or_create(n.c_str(), false)));
    const pid_t holder = start_helper({"hold-mutex", n, "wait", ready});
    ASSERT_TRUE(platform_test::wait_for_file(ready));
    const pid_t waiter = start_helper({"lock-mutex", n, "30000"});
    std::this_thread::sleep_for(200ms);
    kill(holder, SIGKILL);
    finish_helper(holder);
    // The waiting helper gets the mutex once the holder is killed and reports kAbandoned as its
    // exit code.
    EXPECT_EQ(finish_helper(waiter), platform_test::kAbandoned);
}

TEST_F(PlatformNamed, MutexOfProcessThatDiedWithNoOtherHolderIsFresh) {
    const std::string n = name("alone");
    const std::string ready = temp_.file("ready");
    const pid_t holder = start_helper({"hold-mutex", n, "kill", ready});
    EXPECT_EQ(finish_helper(holder), -SIGKILL);
    // No other handle was open, so the kill removed the object, and the mutex made next is new and
    // unowned.
    EXPECT_FALSE(lumo_named_object_exists(n.c_str())) << "nobody holds it any more";
    lumo_named_mutex mutex;
    EXPECT_EQ(mutex.open_or_create(n.c_str(), false), lumo_open_result::created);
    EXPECT_EQ(mutex.lock(1000), lumo_wait_result::signalled);
    EXPECT_TRUE(mutex.unlock());
}

TEST_F(PlatformNamed, TwoMutexesTakenInOneOrderByTwoProcesses) {
    // The mission-store hand-over: "Global\read_DB" before
    // "Global\refresh_UI", by this process's threads and by helpers at the same time.
    const std::string read_db = name("read_DB");
    const std::string refresh_ui = name("refresh_UI");
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    auto worker = [&] {
        lumo_named_mutex a, b;
        ASSERT_TRUE(lumo_open_ok(a.open_or_create(read_db.c_str(), false)));
        ASSERT_TRUE(lumo_open_ok(b.open_or_create(refresh_ui.c_str(), false)));
        // Both threads lock read_DB before refresh_UI, and the helpers take read_DB only, so no
        // two lockers ever hold one mutex while waiting for the other. inside counts this
        // process's threads between the locks and shows whether two were in at once.
        for (int i = 0; i < 50; ++i) {
            ASSERT_NE(a.lock(LUMO_INFINITE), lumo_wait_result::failed);
            ASSERT_NE(b.lock(LUMO_INFINITE), lumo_wait_result::failed);
            if (++inside != 1)
                overlap = true;
            std::this_thread::sleep_for(100us);
            --inside;
            b.unlock();
            a.unlock();
        }
    };
    std::thread t1(worker), t2(worker);
    std::vector<pid_t> helpers;
    for (int i = 0; i < 3; ++i)
        helpers.push_back(start_helper({"lock-mutex", read_db, "30000"}));
    t1.join();
    t2.join();
    for (pid_t h : helpers)
        EXPECT_EQ(finish_helper(h), 0);
    EXPECT_FALSE(overlap);
}

}  // namespace
