// Bounded queue of fixed-size blocks between two audio engine threads.
#pragma once

#include <cstdint>
#include <vector>

#include "lumo_thread.h"

namespace MFX {

// A bounded FIFO of blocks of type T, copied in and out. All slots are allocated at
// construction, so push and pop never allocate. A semaphore counts the queued blocks: the
// consumer takes it (wait) before it pops. Any thread may push, pop or clear; one consumer per
// queue is assumed for wait + pop.
template <typename T>
class BlockQueue {
public:
    explicit BlockQueue(uint32_t capacity) : capacity_(capacity), slots_(capacity) {}
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    uint32_t capacity() const { return capacity_; }

    // Appends a copy of block and counts it on the semaphore. A full queue drops the block and
    // returns false; callers never retry.
    bool push(const T& block) {
        {
            lumo_mutex guard(mutex_);
            if (count_ >= capacity_)
                return false;
            slots_[(head_ + count_) % capacity_] = block;
            ++count_;
        }
        available_.unlock();
        return true;
    }

    // Copies the front block out and removes it; false when the queue is empty.
    bool pop(T& block) {
        lumo_mutex guard(mutex_);
        if (count_ == 0)
            return false;
        block = slots_[head_];
        head_ = (head_ + 1) % capacity_;
        --count_;
        return true;
    }

    // Takes the semaphore: waits up to timeout_ms (LUMO_INFINITE: without limit) for a queued
    // block or a wake(). True when granted.
    bool wait(uint32_t timeout_ms) { return available_.lock(timeout_ms); }

    // Releases the semaphore once without queueing, so that a consumer blocked in wait returns.
    void wake() { available_.unlock(); }

    // Removes every block, then drains the semaphore so that its count is zero again.
    void clear() {
        {
            lumo_mutex guard(mutex_);
            head_ = 0;
            count_ = 0;
        }
        while (available_.lock(1)) {
        }
    }

    uint32_t size() {
        lumo_mutex guard(mutex_);
        return count_;
    }

private:
    const uint32_t capacity_;
    lumo_thread_mutex mutex_;
    lumo_thread_sem available_;
    std::vector<T> slots_;
    uint32_t head_ = 0;
    uint32_t count_ = 0;
};

}  // namespace MFX
