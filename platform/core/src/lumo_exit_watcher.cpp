/*
 * Watches the shared manual-reset event "Global\lumo_exit" on a thread of its own. When any
 * process sets the event, it runs the caller's callback or, without one, ends the process at once.
 * start opens or creates the event before the thread runs, and stop clears the run flag and ends
 * the thread. A separate helper blocks SIGTERM and SIGINT in the calling thread.
 */
#include "lumo_exit_watcher.h"

#include <unistd.h>

#include "lumo_log.h"

namespace {

// The watcher looks at its run flag this often, so that stop() needs no second event.
constexpr uint32_t kWatchSliceMs = 1000;

}  // namespace

int lumo_exit_watcher::start(std::function<void()> on_exit) {
    // The event is manual reset and starts unset, so once set it stays set and every watcher sees
    // it.
    if (running_ || !lumo_open_ok(exit_.open_or_create("Global\\lumo_exit", true, false)))
        return -1;
    on_exit_ = std::move(on_exit);
    running_ = true;
    if (thread_.start(this, "exit-watch") != 0) {
        running_ = false;
        return -1;
    }
    return 0;
}

void lumo_exit_watcher::stop() {
    running_ = false;
    thread_.stop();
}

int lumo_exit_watcher::run() {
    while (running_) {
        // Timeouts only loop back to check running_, so stop may wait up to one slice for the
        // thread to notice.
        if (exit_.wait(kWatchSliceMs) != lumo_wait_result::signalled)
            continue;
        debug_info("Global\\lumo_exit is set: the program ends");
        // Without a callback the process ends with status 0 and runs no cleanup.
        if (!on_exit_)
            _exit(0);
        on_exit_();
        break;
    }
    return 0;
}

// Changes only the calling thread's mask; threads it creates later inherit the blocked signals.
// The set it blocked is returned.
sigset_t lumo_block_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}
