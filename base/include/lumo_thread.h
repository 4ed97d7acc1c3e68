// Threads, locks and wake-ups shared by every library of the system.
//
// Workers derive from _lumo_thread_base and loop in run() until their own run flag is cleared.
// Stopping a worker is always: clear the flag, wake the thread (semaphore or event), then
// lumo_thread_base::stop(), which returns only after run() has returned.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Timeout value that waits without limit (all bits set).
constexpr uint32_t LUMO_INFINITE = 0xFFFFFFFFu;

// The runnable body of a worker thread.
class _lumo_thread_base {
public:
    virtual ~_lumo_thread_base() = default;
    // The thread body; runs once on the thread started by lumo_thread_base::start.
    virtual int run() = 0;
};

// Owns one thread that runs a body once.
class lumo_thread_base {
public:
    lumo_thread_base() = default;
    ~lumo_thread_base();
    lumo_thread_base(const lumo_thread_base&) = delete;
    lumo_thread_base& operator=(const lumo_thread_base&) = delete;

    // Starts a new thread that calls body->run() once; name (at most 15 characters) is given to
    // the thread for debuggers and logs. Returns 0, or -1 when a thread already runs or none
    // could be created.
    int start(_lumo_thread_base* body, const char* name = nullptr);
    // Waits until the body has returned. The caller clears the body's run flag and wakes it
    // first. Safe to call when no thread runs and from the thread itself (which then detaches).
    void stop();
    bool is_running() const;

private:
    std::thread thread_;
};

// Mutual exclusion between threads; the owner may lock it again.
class lumo_thread_mutex {
public:
    lumo_thread_mutex() = default;
    lumo_thread_mutex(const lumo_thread_mutex&) = delete;
    lumo_thread_mutex& operator=(const lumo_thread_mutex&) = delete;
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Scoped guard over a lumo_thread_mutex.
class lumo_mutex {
public:
    explicit lumo_mutex(lumo_thread_mutex& m) : mutex_(m) { mutex_.lock(); }
    ~lumo_mutex() { mutex_.unlock(); }
    lumo_mutex(const lumo_mutex&) = delete;
    lumo_mutex& operator=(const lumo_mutex&) = delete;

private:
    lumo_thread_mutex& mutex_;
};

// Counting wake-up: each unlock() lets one lock() return.
class lumo_thread_sem {
public:
    explicit lumo_thread_sem(uint32_t initial_count = 0) : count_(initial_count) {}
    lumo_thread_sem(const lumo_thread_sem&) = delete;
    lumo_thread_sem& operator=(const lumo_thread_sem&) = delete;

    // Waits up to timeout_ms (LUMO_INFINITE: without limit). True when woken, false on timeout.
    bool lock(uint32_t timeout_ms = LUMO_INFINITE);
    void unlock();

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    uint64_t count_;
};

// Auto-reset event backed by a Linux eventfd, so that a device thread or poll() loop can signal
// or watch it through handle(). Sets coalesce until one wait() consumes them.
class lumo_event {
public:
    lumo_event();
    ~lumo_event();
    lumo_event(const lumo_event&) = delete;
    lumo_event& operator=(const lumo_event&) = delete;

    void set();
    // Waits up to timeout_ms (LUMO_INFINITE: without limit). True when the event was set.
    bool wait(uint32_t timeout_ms = LUMO_INFINITE);
    // The system event object (an eventfd): writing an 8-byte 1 to it sets the event.
    int handle() const { return fd_; }

private:
    int fd_;
};

// A critical section owned by the caller; re-entrant like the mutex.
class lumo_critical_section {
public:
    lumo_critical_section() = default;
    lumo_critical_section(const lumo_critical_section&) = delete;
    lumo_critical_section& operator=(const lumo_critical_section&) = delete;
    void enter() { mutex_.lock(); }
    void leave() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Scoped guard over a caller's critical section.
class lumo_thread_critical {
public:
    explicit lumo_thread_critical(lumo_critical_section& cs) : cs_(cs) { cs_.enter(); }
    ~lumo_thread_critical() { cs_.leave(); }
    lumo_thread_critical(const lumo_thread_critical&) = delete;
    lumo_thread_critical& operator=(const lumo_thread_critical&) = delete;

private:
    lumo_critical_section& cs_;
};
