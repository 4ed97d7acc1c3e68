/*
 * Runs the update process: a version check plus the task list from lumo_make_update_tasks, with
 * every task sharing one context filled from settings and the data and program directories.
 * Callers run prepare before start. prepare opens the check and prepares each task. start makes
 * the data folders, starts the check, then starts tasks in order while counting how many started.
 * stop, also run by the destructor, stops the started tasks in reverse order and then stops the
 * check.
 */
#include "lumo_update_worker.h"

#include "lumo_http_client.h"
#include "lumo_log.h"
#include "lumo_paths.h"

namespace {

// Directory arguments must end in a separator, since names such as VERSION are appended directly;
// the download cap becomes the check's receive limit.
lumo_version_check_config check_config(const lumo_update_settings& settings,
                                       const std::string& data_dir,
                                       const std::string& program_dir) {
    lumo_version_check_config config;
    config.base_url = settings.base_url;
    config.data_dir = data_dir;
    config.version_file = program_dir + "VERSION";
    config.installer = settings.installer;
    config.max_receive_bytes_per_s = settings.max_download_bytes_per_s;
    return config;
}

}  // namespace

lumo_update_worker::lumo_update_worker(const lumo_update_settings& settings,
                                       const std::string& data_dir, const std::string& program_dir,
                                       lumo_update_asker& asker)
    : check_(check_config(settings, data_dir, program_dir), asker),
      tasks_(lumo_make_update_tasks()) {
    context_.base_url = settings.base_url;
    context_.data_dir = data_dir;
    context_.program_dir = program_dir;
    context_.sync_wakeup = &sync_wakeup_;
    context_.gift_server_port = settings.gift_server_port;
}

lumo_update_worker::~lumo_update_worker() {
    stop();
}

int lumo_update_worker::prepare() {
    if (check_.open() != 0)
        return -1;
    for (const auto& task : tasks_) {
        if (task->prepare(context_) != 0) {
            debug_info("[%s] cannot be prepared", task->name());
            return -1;
        }
    }
    return 0;
}

int lumo_update_worker::make_folders() const {
    if (lumo_make_dirs(context_.data_dir + "histroy") != 0) {
        debug_info("create histroy dir failed");
        return -1;
    }
    if (lumo_make_dirs(context_.data_dir + "gifts") != 0 ||
        lumo_make_dirs(context_.data_dir + "png_flv") != 0) {
        debug_info("check 'gifts' and 'png_flv' failed");
        return -1;
    }
    return 0;
}

int lumo_update_worker::start() {
    lumo_http_global_init();
    if (make_folders() != 0 || check_.start() != 0)
        return -1;
    // A task that fails to start ends the loop but start still returns 0; started_tasks_ then
    // counts only tasks that did start, so stop undoes just those.
    for (; started_tasks_ < tasks_.size(); ++started_tasks_) {
        if (tasks_[started_tasks_]->start() != 0) {
            debug_info("[%s] cannot be started", tasks_[started_tasks_]->name());
            break;
        }
    }
    return 0;
}

void lumo_update_worker::stop() {
    // The last started task stops first; a second stop, such as the destructor's, finds the count
    // at zero and only stops the check again.
    while (started_tasks_ > 0)
        tasks_[--started_tasks_]->stop();
    check_.stop();
}
