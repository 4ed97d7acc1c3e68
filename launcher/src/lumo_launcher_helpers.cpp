/*
 * Runs two worker threads. The updater starter wakes each period and launches the updater when no
 * process with its file name runs. The identity keeper makes one call that obtains the machine
 * identity, retrying once a second with no practical limit, and that call can be cut short through
 * its semaphore. Each stop() wakes its thread early and then joins it.
 */
#include "lumo_launcher_helpers.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "lumo_machine_id.h"
#include "lumo_process.h"

int lumo_updater_starter::start(const std::string& program, uint32_t period_ms) {
    if (running_)
        return -1;
    program_ = program;
    period_ms_ = period_ms;
    running_ = true;
    if (thread_.start(this, "updater-start") != 0) {
        running_ = false;
        return -1;
    }
    return 0;
}

void lumo_updater_starter::stop() {
    running_ = false;
    wake_.unlock();
    thread_.stop();
}

int lumo_updater_starter::run() {
    // The check goes by file name, so any process of that name counts as the updater running, not
    // only one started here.
    const std::string name = std::filesystem::path(program_).filename().string();
    while (running_) {
        wake_.lock(period_ms_);
        if (!running_ || lumo_is_process_running(name))
            continue;
        if (lumo_start_process(program_) == 0)
            ++starts_;
        else
            std::printf("create process[%s] error:%d\n", program_.c_str(), errno);
    }
    return 0;
}

int lumo_identity_keeper::start(const std::string& data_dir, const std::string& web_host) {
    data_dir_ = data_dir;
    web_host_ = web_host;
    return thread_.start(this, "identity");
}

void lumo_identity_keeper::stop() {
    cancel_.unlock();
    thread_.stop();
}

int lumo_identity_keeper::run() {
    lumo_machine_id_fetch fetch;
    fetch.attempts = INT_MAX;
    fetch.interval_ms = 1000;
    fetch.timeout_ms = 30000;
    fetch.cancel = &cancel_;
    has_identity_ = !lumo_obtain_machine_id(data_dir_, web_host_, fetch).empty();
    return 0;
}
