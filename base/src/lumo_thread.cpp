/*
 * Implements the worker thread wrapper, the counting semaphore and the eventfd-backed event. The
 * semaphore keeps its count under a mutex and wakes one condition waiter per unlock. The event
 * stores sets in the kernel counter, which one nonblocking read drains. Waiting polls the
 * descriptor until a read succeeds or the deadline passes.
 */
#include "lumo_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

lumo_thread_base::~lumo_thread_base() { stop(); }

int lumo_thread_base::start(_lumo_thread_base* body, const char* name) {
    if (body == nullptr || thread_.joinable()) return -1;
    try {
        // Only the pointer is captured, so the body must outlive the thread.
        thread_ = std::thread([body] { body->run(); });
    } catch (const std::system_error&) {
        return -1;
    }
    if (name != nullptr) {
        // Linux thread names hold 16 bytes with the terminator, so longer names are cut to 15
        // characters rather than rejected.
        char short_name[16] = {};
        for (int i = 0; i < 15 && name[i] != '\0'; ++i) short_name[i] = name[i];
        pthread_setname_np(thread_.native_handle(), short_name);
    }
    return 0;
}

void lumo_thread_base::stop() {
    if (!thread_.joinable()) return;
    // A thread cannot join itself (std::thread::join throws), so stop called from run() detaches
    // instead.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

bool lumo_thread_base::is_running() const { return thread_.joinable(); }

bool lumo_thread_sem::lock(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> guard(mutex_);
    auto has_count = [this] { return count_ > 0; };
    if (timeout_ms == LUMO_INFINITE) {
        // The predicate form rechecks the count after spurious wake-ups.
        cond_.wait(guard, has_count);
    } else if (!cond_.wait_for(guard, std::chrono::milliseconds(timeout_ms), has_count)) {
        return false;
    }
    --count_;
    return true;
}

void lumo_thread_sem::unlock() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++count_;
    }
    // Notifying after the guard is released lets the woken waiter take the mutex at once.
    cond_.notify_one();
}

lumo_event::lumo_event() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

lumo_event::~lumo_event() {
    if (fd_ >= 0) close(fd_);
}

void lumo_event::set() {
    const uint64_t one = 1;
    ssize_t written;
    do {
        written = write(fd_, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

bool lumo_event::wait(uint32_t timeout_ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        uint64_t value = 0;
        // A successful read returns the accumulated count and resets it to zero, which makes sets
        // coalesce and the event reset itself.
        if (read(fd_, &value, sizeof value) == sizeof value) return true;
        int wait_ms = -1;
        if (timeout_ms != LUMO_INFINITE) {
            // Rounding up keeps a remaining 0.4 ms from becoming 0 and ending the wait early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0) return false;
            wait_ms = static_cast<int>(left.count());
        }
        pollfd pfd{fd_, POLLIN, 0};
        // Another waiter may consume the event between poll and read: loop and wait again.
        if (poll(&pfd, 1, wait_ms) < 0 && errno != EINTR) return false;
    }
}
