/*
 * Exercises the threading primitives: starting and stopping a body on lumo_thread_base, the
 * counting semaphore lumo_thread_sem with timeouts, lumo_event with its outside handle, and the
 * recursive mutex and critical-section guards under contention. SleepyWorker is the shared body:
 * it loops while its running flag is set and blocks on its semaphore between rounds. The tests
 * that use it stop it the same way: they clear running, unlock the semaphore once, and then call
 * stop. lumo_test::wait_until polls until the body has started.
 */
#include "lumo_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include <unistd.h>

#include "lumo_test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A worker in the system's usual shape: loops until its run flag is cleared, sleeping on its
// wake-up semaphore between rounds.
class SleepyWorker : public _lumo_thread_base {
public:
    // Clearing running alone does not end the loop: the body stays blocked in lock until an unlock
    // lets it recheck the flag.
    int run() override {
        entered = true;
        while (running) {
            wake.lock(LUMO_INFINITE);
            ++rounds;
        }
        finished = true;
        return 0;
    }
    // These are atomics because the test thread writes running and reads the other flags while run
    // executes on the started thread.
    std::atomic<bool> running{true};
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> rounds{0};
    lumo_thread_sem wake;
};

TEST(LumoThread, StopReturnsOnlyAfterBodyWaitingOnSemaphoreReturned) {
    SleepyWorker worker;
    lumo_thread_base thread;
    ASSERT_EQ(thread.start(&worker, "test-worker"), 0);
    // Waiting for entered means stop is tested against a body that is really blocked in the
    // semaphore wait, not one that has not started yet.
    ASSERT_TRUE(lumo_test::wait_until([&] { return worker.entered.load(); }));
    worker.running = false;
    // running is cleared before the unlock, so the woken loop sees false and exits. In the other
    // order the body could loop back into the infinite wait.
    worker.wake.unlock();
    thread.stop();
    // finished is set as the last step of run, so it being true here shows that stop waited for
    // the body to return.
    EXPECT_TRUE(worker.finished);
    EXPECT_FALSE(thread.is_running());
}

TEST(LumoThread, StartRefusesSecondThreadAndNullBody) {
    SleepyWorker worker;
    lumo_thread_base thread;
    EXPECT_EQ(thread.start(nullptr), -1);
    ASSERT_EQ(thread.start(&worker), 0);
    // A second start while a thread is running is refused, like the null body above.
    EXPECT_EQ(thread.start(&worker), -1);
    worker.running = false;
    worker.wake.unlock();
    thread.stop();
    thread.stop();  // a second stop is harmless
    // The same object can run a new thread after stop.
    worker.running = true;
    // finished is reset so the check at the end proves that the second run completed.
    worker.finished = false;
    ASSERT_EQ(thread.start(&worker), 0);
    worker.running = false;
    worker.wake.unlock();
    thread.stop();
    EXPECT_TRUE(worker.finished);
}

TEST(LumoThreadSem, TimesOutWithoutUnlockAndReportsIt) {
    lumo_thread_sem sem;
    auto begin = Clock::now();
    EXPECT_FALSE(sem.lock(50));
    // The lower bound is 45 ms rather than 50 ms, which leaves room for clock granularity.
    EXPECT_GE(Clock::now() - begin, 45ms);
    // A timeout of 0 polls the semaphore without waiting.
    EXPECT_FALSE(sem.lock(0));
}

TEST(LumoThreadSem, EachUnlockLetsExactlyOneLockReturn) {
    lumo_thread_sem sem;
    // Unlocks are counted: two unlocks let exactly two lock(0) calls succeed. The constructor
    // argument presets the same count.
    sem.unlock();
    sem.unlock();
    EXPECT_TRUE(sem.lock(0));
    EXPECT_TRUE(sem.lock(0));
    EXPECT_FALSE(sem.lock(0));
    lumo_thread_sem preset(2);
    EXPECT_TRUE(preset.lock(0));
    EXPECT_TRUE(preset.lock(0));
    EXPECT_FALSE(preset.lock(0));
}

TEST(LumoThreadSem, InfiniteWaitIsWokenFromAnotherThread) {
    lumo_thread_sem sem;
    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = sem.lock(LUMO_INFINITE); });
    // The sleep gives the waiter time to block; woken still being false shows that the infinite
    // wait did not return by itself.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woken);
    sem.unlock();
    waiter.join();
    EXPECT_TRUE(woken);
}

TEST(LumoEvent, WaitReportsSetAndTimeoutAndResetsItself) {
    lumo_event event;
    EXPECT_FALSE(event.wait(10));
    event.set();
    event.set();  // sets coalesce until one wait consumes them
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
}

TEST(LumoEvent, HandleSignalsTheEventFromOutside) {
    lumo_event event;
    ASSERT_GE(event.handle(), 0);
    std::thread device([&] {
        std::this_thread::sleep_for(10ms);
        uint64_t one = 1;
        // The handle is a descriptor. Writing an 8-byte value of 1 to it from another thread wakes
        // wait without set being called.
        ASSERT_EQ(write(event.handle(), &one, sizeof one), 8);
    });
    EXPECT_TRUE(event.wait(LUMO_INFINITE));
    device.join();
}

TEST(LumoMutex, GuardsSharedCounterAcrossThreads) {
    lumo_thread_mutex mutex;
    lumo_critical_section section;
    long counter = 0;
    long counter2 = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                {
                    lumo_mutex guard(mutex);
                    // Locking the same mutex a second time on the owning thread must not deadlock.
                    lumo_mutex again(mutex);  // the owner may lock again
                    ++counter;
                }
                lumo_thread_critical guard(section);
                ++counter2;
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 threads times 20000 increments gives 80000; a lost update would leave the count smaller.
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(counter2, 80000);
}

}  // namespace
