// The seam between the updater's worker and the threads that run beside its version check (the
// gift synchronisation and the local gift server). Each is a task: the worker prepares every
// task at start-up (a failure ends the program), starts them once the folders and semaphores
// exist, and stops them, in reverse order, at the end.
//
// To add a task: implement lumo_update_task in the task's own folder and library, add it to
// lumo_make_update_tasks (src/lumo_update_tasks.cpp) and link its library to lumo_update_worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumo_thread.h"

// What the worker hands to its tasks; valid from prepare until stop has returned.
struct lumo_update_context {
    std::string base_url;     // the server base URL from "serverip.ini", ending with '/'
    std::string data_dir;     // the data folder, ending with '/'
    std::string program_dir;  // the program's folder, ending with '/'
    // The worker's sync semaphore: unlocking it starts a gift synchronisation cycle at once.
    lumo_thread_sem* sync_wakeup = nullptr;
    // The local gift server's port on 127.0.0.1 (0: any free port).
    uint16_t gift_server_port = 8562;
};

class lumo_update_task {
public:
    virtual ~lumo_update_task() = default;
    // A short name for logs ("gift-sync").
    virtual const char* name() const = 0;
    // Start-up, before any thread runs (opens the mission store, for example). 0, or -1 to end
    // the program.
    virtual int prepare(const lumo_update_context& context) = 0;
    // Starts the task's thread. 0 or -1.
    virtual int start() = 0;
    // Stops the thread (run flag, wake-up, join); returns after it has ended.
    virtual void stop() = 0;
};

// The tasks of this build, in start order.
std::vector<std::unique_ptr<lumo_update_task>> lumo_make_update_tasks();
