// Bounded queue of fixed-size blocks between two audio engine threads.
#pragma once

#include <cstdint>
#include <vector>

#include "lumo_thread.h"

namespace MFX {

// A bounded FIFO of blocks of type T, copied in and out. All slots are allocated at
// construction, so push and pop never allocate. A semaphore counts the queued blocks: the
// consumer takes it (wait) before it pops. Any thread may push, pop or clear; one consumer per
// queue is assumed for wait + pop. A producer that must not lose blocks waits for room first
// (wait_for_room); one such producer per queue.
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
        signal_room();
        return true;
    }

    // True when one more block fits now.
    bool has_room() {
        lumo_mutex guard(mutex_);
        return count_ < capacity_;
    }

    // Waits up to timeout_ms until a pop or clear makes room, or until wake_producer() is
    // called. True when one more block fits now.
    bool wait_for_room(uint32_t timeout_ms) {
        {
            lumo_mutex guard(mutex_);
            if (count_ < capacity_)
                return true;
            ++room_waiters_;
        }
        room_.lock(timeout_ms);
        lumo_mutex guard(mutex_);
        --room_waiters_;
        return count_ < capacity_;
    }

    // Lets a producer blocked in wait_for_room return (for a stop).
    void wake_producer() { room_.unlock(); }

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
            signal_room();
        }
        while (available_.lock(1)) {
        }
    }

    uint32_t size() {
        lumo_mutex guard(mutex_);
        return count_;
    }

private:
    // Called under the mutex: wakes a producer waiting for room. Nothing is counted when no one
    // waits, so a later wait does not return early.
    void signal_room() {
        if (room_waiters_ > 0)
            room_.unlock();
    }

    const uint32_t capacity_;
    lumo_thread_mutex mutex_;
    lumo_thread_sem available_;
    lumo_thread_sem room_;
    uint32_t room_waiters_ = 0;
    std::vector<T> slots_;
    uint32_t head_ = 0;
    uint32_t count_ = 0;
};

}  // namespace MFX
