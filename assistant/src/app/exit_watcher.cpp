/*
 * Watches a named event on its own thread. When the event is set, it calls the exit callback and
 * then waits up to the deadline for stop(). If stop() has not come by then, the process ends with
 * _exit(0).
 */
#include "app/exit_watcher.h"

#include <unistd.h>

#include "app/trace.h"
#include "lumo_named_object.h"

namespace {
// How long one wait on the event lasts before the run flag is checked again.
constexpr uint32_t kSliceMs = 250;
}  // namespace

int CExitWatcher::start(std::function<void()> on_exit, uint32_t deadline_ms) {
    if (running_)
        return -1;
    on_exit_ = std::move(on_exit);
    deadline_ms_ = deadline_ms;
    running_ = true;
    if (thread_.start(this, "exit-watch") != 0) {
        running_ = false;
        return -1;
    }
    return 0;
}

void CExitWatcher::stop() {
    running_ = false;
    stopped_.set();
    thread_.stop();
}

int CExitWatcher::run() {
    lumo_named_event exit_event;
    if (!lumo_open_ok(exit_event.open_or_create(kEventName, true, false))) {
        lumo_trace("exit watcher: cannot open %s\n", kEventName);
        return 0;
    }
    while (running_) {
        if (exit_event.wait(kSliceMs) != lumo_wait_result::signalled)
            continue;
        lumo_trace("exit watcher: %s is set, ending\n", kEventName);
        on_exit_();
        // stop() clears running_ before it sets stopped_, so a stop that races the deadline still
        // keeps this thread from forcing the exit.
        if (!stopped_.wait(deadline_ms_) && running_) {
            lumo_trace("exit watcher: the program did not end in %u ms\n", deadline_ms_);
            _exit(0);
        }
        return 0;
    }
    return 0;
}
