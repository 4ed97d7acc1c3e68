// The updater's worker: the data folder's subfolders, the version check and the tasks that run
// beside it (lumo_update_task.h). Owned by the program's start-up; all calls from one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lumo_thread.h"
#include "lumo_update_settings.h"
#include "lumo_update_task.h"
#include "lumo_version_check.h"

class lumo_update_worker {
public:
    // data_dir and program_dir end with '/'; asker outlives the worker.
    lumo_update_worker(const lumo_update_settings& settings, const std::string& data_dir,
                       const std::string& program_dir, lumo_update_asker& asker);
    ~lumo_update_worker();
    lumo_update_worker(const lumo_update_worker&) = delete;
    lumo_update_worker& operator=(const lumo_update_worker&) = delete;

    // Creates "Global\lumo_update" ("semaphore init failed") and prepares every task. 0, or -1
    // when the program should end.
    int prepare();
    // Makes the subfolders "histroy" ("create histroy dir failed"), "gifts" and "png_flv"
    // ("check 'gifts' and 'png_flv' failed"), then starts the version check and the tasks.
    // 0, or -1 when they could not be started.
    int start();
    // Stops the tasks (in reverse order) and the version check.
    void stop();

    const lumo_version_check& version_check() const { return check_; }

private:
    int make_folders() const;

    lumo_update_context context_;
    lumo_thread_sem sync_wakeup_;
    lumo_version_check check_;
    std::vector<std::unique_ptr<lumo_update_task>> tasks_;
    size_t started_tasks_ = 0;
};
