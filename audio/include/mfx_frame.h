// The class frame from which the audio engine is assembled: devices, coders, streams (pipeline
// threads) and processing modules.
#pragma once

#include <atomic>
#include <string>

#include "lumo_log.h"
#include "lumo_thread.h"
#include "mfx_block_queue.h"

namespace MFX {

// Something that touches the sound system (capture buffer, mixer line, mixer).
class Device {
public:
    virtual ~Device() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual std::string name() const = 0;
};

// An encoder or decoder with the same life cycle as a device.
class Coder {
public:
    virtual ~Coder() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual std::string name() const = 0;
};

// One pipeline thread. run() loops until the stop flag is set. Derived classes whose run()
// blocks on an input queue override stop() to wake that wait; every derived destructor calls
// stop() itself (a base destructor cannot reach the derived override).
class Stream : public _lumo_thread_base {
public:
    // thread_name: at most 15 characters, given to the thread.
    explicit Stream(const char* thread_name) : thread_name_(thread_name) {}
    ~Stream() override = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Clears the stop flag and starts the thread with this stream as its body. 0 or -1.
    virtual int start() {
        stopped_ = false;
        return thread_.start(this, thread_name_);
    }
    // Sets the stop flag and waits for the thread to end.
    virtual void stop() {
        stopped_ = true;
        thread_.stop();
    }
    bool is_stopped() const { return stopped_; }

protected:
    // Waits for run() to return; for stop() overrides that wake the thread first.
    void join() { thread_.stop(); }
    void set_stopped() { stopped_ = true; }

    // Hands a block to the next pipeline thread. A consumer that runs late (a loaded machine)
    // makes this thread wait for room instead of losing the block, so the delay backs up into
    // the capture buffer; only a consumer stalled for a whole second, or a stop, drops the block.
    // stop() overrides call queue.wake_producer() after setting the stop flag. False when
    // dropped.
    template <typename T>
    bool push_in_order(BlockQueue<T>& queue, const T& block) {
        uint32_t waited_ms = 0;
        while (!queue.wait_for_room(kRoomWaitStepMs)) {
            waited_ms += kRoomWaitStepMs;
            if (is_stopped())
                return false;
            if (waited_ms >= kRoomWaitLimitMs) {
                debug_info("%s: next stage stalled, block dropped", thread_name_);
                return false;
            }
        }
        return queue.push(block);
    }

private:
    static constexpr uint32_t kRoomWaitStepMs = 100;
    static constexpr uint32_t kRoomWaitLimitMs = 1000;

    const char* thread_name_;
    std::atomic<bool> stopped_{true};
    lumo_thread_base thread_;
};

// A processing step of the voice chain, known by name.
class Module {
public:
    virtual ~Module() = default;
    virtual std::string name() const = 0;
};

}  // namespace MFX
