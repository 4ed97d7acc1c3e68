/*
 * Runs the update loop on its own thread. Each round reads the server's version and the local
 * VERSION file. Only when the server's version is newer does it download the package, check its
 * MD5 and, if the assistant process runs and the window, a forced flag or the presenter allows,
 * start the installer. check_once returns a round_end, which run turns into a wait on the update
 * semaphore, a doubling retry pause, or leaving the loop. stop clears running_, wakes both kinds
 * of wait and joins the thread.
 */
#include "lumo_version_check.h"

#include <algorithm>
#include <cstdio>

#include "lumo_http_client.h"
#include "lumo_log.h"
#include "lumo_process.h"
#include "lumo_md5.h"
#include "lumo_update_package.h"
#include "lumo_window_msg.h"

namespace {

constexpr const char* kCheckWindow = "lumo_check_update";
constexpr uint64_t kProgress = 0;   // wParam: lParam is the download's percent
constexpr uint64_t kNoInstall = 2;  // wParam: the check ended without an installation

}  // namespace

lumo_version_check::lumo_version_check(const lumo_version_check_config& config,
                                       lumo_update_asker& asker)
    : config_(config), asker_(asker) {}

lumo_version_check::~lumo_version_check() {
    stop();
}

int lumo_version_check::open() {
    // start requires this semaphore to be open, so failing here keeps the thread from ever
    // running. The two events are opened without a check.
    if (!lumo_open_ok(update_request_.open_or_create("Global\\lumo_update", 0, 1))) {
        debug_info("semaphore init failed");
        return -1;
    }
    update_done_.open_or_create("Global\\lumo_update_done", true, false);
    exit_.open_or_create("Global\\lumo_exit", true, false);
    return 0;
}

int lumo_version_check::start() {
    // Refuses a start before open has succeeded and a second start while the thread is running.
    if (!update_request_.is_open() || running_)
        return -1;
    running_ = true;
    if (thread_.start(this, "update-check") != 0) {
        running_ = false;
        return -1;
    }
    return 0;
}

void lumo_version_check::stop() {
    // exchange means only the first caller wakes and joins, so the destructor's call after an
    // explicit stop does nothing.
    if (!running_.exchange(false))
        return;
    // Both wakers are needed: wake_ ends a pause and the release ends the interval wait in run. A
    // download in progress sees running_ through the pointer handed to it.
    wake_.set();
    update_request_.release();
    thread_.stop();
}

int lumo_version_check::run() {
    lumo_http_client client;
    uint32_t retry_ms = config_.first_retry_ms;
    while (running_) {
        // Reset each round, so the getters describe only the round in progress.
        update_in_progress_ = false;
        install_now_ = false;
        const round_end end = check_once(client);
        if (end == round_end::installed)
            break;
        if (end == round_end::retry) {
            pause(retry_ms);
            // With the defaults the pauses run 1000, 2000, 4000 … 32000 ms, then 60000 for every
            // later retry, because 64000 is capped.
            retry_ms = std::min(retry_ms * 2, config_.max_retry_ms);
            continue;
        }
        retry_ms = config_.first_retry_ms;
        // A stop during the round skips the wait. A release of the semaphore by another process
        // ends the wait early and starts the next round.
        if (running_)
            update_request_.wait(config_.check_interval_ms);
    }
    return 0;
}

lumo_version_check::round_end lumo_version_check::check_once(lumo_http_client& client) {
    lumo_web_version_info web;
    lumo_version local;
    const bool have_web = read_web_version(client, &web);
    const bool have_local = lumo_read_local_version(config_.version_file, &local);
    if (!have_local)
        debug_info("[get local version failed]");
    // A failed server request or an unreadable VERSION file is handled like an up-to-date install:
    // done is set and the round waits rather than retrying.
    if (!have_web || !have_local || !lumo_is_newer(web.version, local)) {
        update_done_.set();
        return finish_without_install();
    }
    update_in_progress_ = true;
    // Sampled once, before the download, so a window opened later in the round does not skip the
    // question.
    install_now_ = lumo_find_window(kCheckWindow);
    // A version and URL already refused for lacking an MD5 is not downloaded again. A new version
    // or a new URL gets past this check on its own.
    if (refused_ == web.version_no + " " + web.package_url) {
        debug_info("[update refused] version %s has no md5", web.version_no.c_str());
        return finish_without_install();
    }
    std::string package;
    const round_end downloaded = download(client, web, &package);
    // Only a failed download returns retry; wait here means the download succeeded and the round
    // goes on.
    if (downloaded != round_end::wait)
        return downloaded;
    if (!verified(web, package))
        return finish_without_install();
    // The verified package stays in the data folder under its "ok_" name, so a later round skips
    // the download and can install it then.
    if (!lumo_is_process_running(config_.assistant_name)) {
        debug_info("[update] %s is not running; the package waits", config_.assistant_name.c_str());
        return finish_without_install();
    }
    return install(web, package);
}

bool lumo_version_check::read_web_version(lumo_http_client& client, lumo_web_version_info* info) {
    lumo_http_options options;
    options.ca_file = config_.ca_file;
    const lumo_http_response response =
        client.get(config_.base_url + "uploads/getVersion", options);
    if (!response.ok() || !lumo_parse_version_answer(response.body, info)) {
        debug_info("[get web version failed]");
        return false;
    }
    return true;
}

lumo_version_check::round_end lumo_version_check::finish_without_install() {
    post(kNoInstall, 0);
    return round_end::wait;
}

lumo_version_check::round_end lumo_version_check::download(lumo_http_client& client,
                                                           const lumo_web_version_info& info,
                                                           std::string* package) {
    lumo_package_request request;
    request.info = info;
    request.base_url = config_.base_url;
    request.data_dir = config_.data_dir;
    request.max_receive_bytes_per_s = config_.max_receive_bytes_per_s;
    request.retry_pause_ms = config_.resume_pause_ms;
    request.running = &running_;
    request.ca_file = config_.ca_file;
    request.on_percent = [this](int percent) { post(kProgress, percent); };
    const int result = lumo_download_package(client, request);
    if (result != 0) {
        debug_info("[download] version %s failed: %d", info.version_no.c_str(), result);
        // The window is told about each failure, so its wait dialog ends even while retries
        // continue.
        post(kNoInstall, 0);
        return round_end::retry;
    }
    *package = lumo_package_finished_path(request);
    return round_end::wait;
}

bool lumo_version_check::verified(const lumo_web_version_info& info, const std::string& package) {
    const std::string local_md5 = lumo_md5_of_file(package);
    if (lumo_md5_matches(info.md5, local_md5))
        return true;
    // A mismatch deletes the package, so the next round downloads it afresh. An empty server
    // digest never matches, as the MD5 tests show.
    std::remove(package.c_str());
    if (info.md5.empty()) {
        debug_info("[update refused] version %s has no md5", info.version_no.c_str());
        refused_ = info.version_no + " " + info.package_url;
        return false;
    }
    debug_info("lumo update :");
    debug_info("- web md5:%s", info.md5.c_str());
    debug_info("- local md5:%s", local_md5.c_str());
    asker_.tell_damaged_package();
    return false;
}

lumo_version_check::round_end lumo_version_check::install(const lumo_web_version_info& info,
                                                          const std::string& package) {
    // Short-circuit order matters: the presenter is asked only when the window was not open and
    // the update isn't forced.
    const bool wanted = install_now_ || info.forced || asker_.ask_install();
    update_in_progress_ = false;
    // A stop during the install delay abandons the install, and the package is kept for a later
    // round.
    if (!wanted || !pause(config_.install_delay_ms))
        return finish_without_install();
    if (lumo_start_installer(config_.installer, package) != 0)
        return finish_without_install();
    // Set only after the installer has started; a failed start leaves the programs running.
    exit_.set();
    return round_end::installed;
}

void lumo_version_check::post(uint64_t wparam, int64_t lparam) {
    // Every message is dropped while the assistant has no check-update window.
    if (lumo_find_window(kCheckWindow))
        lumo_post_window_message(kCheckWindow, LUMO_WM_CHECK_UPDATE, wparam, lparam);
}

bool lumo_version_check::pause(uint32_t ms) {
    // A zero delay skips the wait but still reports whether the thread should go on.
    if (ms > 0)
        wake_.wait(ms);
    return running_;
}
