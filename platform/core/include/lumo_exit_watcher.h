// The exit watcher of the programs: a thread that waits for the shared exit event
// "Global\lumo_exit" (set by the updater once it has started an installer) and then ends the
// process.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>

#include "lumo_named_object.h"
#include "lumo_thread.h"

class lumo_exit_watcher : private _lumo_thread_base {
public:
    lumo_exit_watcher() = default;
    ~lumo_exit_watcher() override { stop(); }
    lumo_exit_watcher(const lumo_exit_watcher&) = delete;
    lumo_exit_watcher& operator=(const lumo_exit_watcher&) = delete;

    // Opens "Global\lumo_exit", or creates it (manual reset, not set), and starts the thread
    // "exit-watch". Once the event is set, on_exit runs on that thread; without one the process
    // ends at once with exit code 0 (no destructors run, as a process killed by the system).
    // 0, or -1 when the event cannot be opened or created (the program then never ends by it).
    int start(std::function<void()> on_exit = {});
    // Ends the thread without acting (within about a second).
    void stop();

private:
    int run() override;

    std::function<void()> on_exit_;
    lumo_named_event exit_;
    std::atomic<bool> running_{false};
    lumo_thread_base thread_;
};

// Blocks SIGTERM and SIGINT in the calling thread and in the threads it starts afterwards, and
// returns them as a set for sigwait or signalfd: a program's orderly stop. Call it first in main.
sigset_t lumo_block_stop_signals();
