// CExitWatcher: ends the program when another program sets the event "Global\lumo_exit" (the
// updater does, before it replaces the program).
//
// On the event the watcher thread calls on_exit (which asks the UI thread for an orderly end)
// and then gives the program `deadline_ms` to end; a program still running then ends at once
// with exit code 0. stop() ends the watcher (it waits in short slices so that it can be
// stopped, since nothing but a set event would wake it).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "lumo_thread.h"

class CExitWatcher : private _lumo_thread_base {
public:
    static constexpr const char* kEventName = "Global\\lumo_exit";

    CExitWatcher() = default;
    ~CExitWatcher() override { stop(); }

    // Starts the watcher thread. 0, or -1 when it runs already or cannot start.
    int start(std::function<void()> on_exit, uint32_t deadline_ms);
    void stop();

private:
    int run() override;

    std::function<void()> on_exit_;
    uint32_t deadline_ms_ = 0;
    std::atomic<bool> running_{false};
    lumo_event stopped_;
    lumo_thread_base thread_;
};
