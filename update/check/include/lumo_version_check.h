// The version-check thread of the updater: asks the web server for the newest version, compares
// it with the local one, downloads and verifies a newer package and hands it to the installer.
//
// Each round ends in one of three ways: nothing to install (posts (2, 0) to the assistant's
// "lumo_check_update" window when it exists, so that its wait dialog never hangs; sets
// "Global\lumo_update_done" when no newer version exists) and waits up to five minutes on
// "Global\lumo_update"; a failed download, retried after a pause that doubles up to a minute;
// or an installer that really started, after which "Global\lumo_exit" is set and the thread ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "lumo_named_object.h"
#include "lumo_thread.h"
#include "lumo_update_installer.h"
#include "lumo_update_version.h"

class lumo_http_client;

// The questions the version check puts to the presenter. Called on the version-check thread; a
// UI implementation hands them to its UI thread and waits for the answer.
class lumo_update_asker {
public:
    virtual ~lumo_update_asker() = default;
    // "Lumo助手温馨提示:\nLumo助手有新版本,是否更新以享受极致视听效果" (caption "Lumo提示"), Yes or
    // No; the question closes itself after 30 s and is asked again until answered. True: Yes.
    virtual bool ask_install() = 0;
    // "下载的安装包已损坏 请重新下载或者联系客服" (caption "Lumo助手更新提示"), OK.
    virtual void tell_damaged_package() = 0;
};

struct lumo_version_check_config {
    std::string base_url;      // the server base URL, ending with '/'
    std::string data_dir;      // the data folder, ending with '/'
    std::string version_file;  // the local "VERSION" file
    std::string installer = kLumoDefaultInstaller;
    // A verified package is installed only while this program runs (the presenter sees the
    // question beside it); otherwise it waits in the data folder for a later round.
    std::string assistant_name = "LumoAssistant";
    uint32_t check_interval_ms = 300000;
    uint32_t install_delay_ms = 3000;
    uint32_t first_retry_ms = 1000;
    uint32_t max_retry_ms = 60000;
    uint32_t resume_pause_ms = 500;
    int64_t max_receive_bytes_per_s = 4 * 1024 * 1024;
    std::string ca_file;  // certificate authorities for TLS; empty: the system's
};

class lumo_version_check : private _lumo_thread_base {
public:
    lumo_version_check(const lumo_version_check_config& config, lumo_update_asker& asker);
    ~lumo_version_check() override;
    lumo_version_check(const lumo_version_check&) = delete;
    lumo_version_check& operator=(const lumo_version_check&) = delete;

    // Creates the semaphore "Global\lumo_update" (count 0, maximum 1) and opens the events
    // "Global\lumo_update_done" and "Global\lumo_exit". -1 ("semaphore init failed") when the
    // semaphore cannot be made.
    int open();
    // Starts the thread ("update-check"); its first round runs at once. 0 or -1.
    int start();
    // Ends the thread: a download stops, a wait ends. Returns after the thread has ended.
    void stop();

    // The round has found a newer version and works on it.
    bool update_in_progress() const { return update_in_progress_; }
    // The assistant's check-update window was open when the newer version was found.
    bool install_now() const { return install_now_; }

private:
    enum class round_end { wait, retry, installed };

    int run() override;
    round_end check_once(lumo_http_client& client);
    bool read_web_version(lumo_http_client& client, lumo_web_version_info* info);
    round_end finish_without_install();
    round_end download(lumo_http_client& client, const lumo_web_version_info& info,
                       std::string* package);
    bool verified(const lumo_web_version_info& info, const std::string& package);
    round_end install(const lumo_web_version_info& info, const std::string& package);
    void post(uint64_t wparam, int64_t lparam);
    // Sleeps up to ms; false when the thread is being stopped.
    bool pause(uint32_t ms);

    const lumo_version_check_config config_;
    lumo_update_asker& asker_;
    lumo_named_semaphore update_request_;
    lumo_named_event update_done_;
    lumo_named_event exit_;
    std::string refused_;  // version and URL of a package refused for want of an MD5
    std::atomic<bool> running_{false};
    std::atomic<bool> update_in_progress_{false};
    std::atomic<bool> install_now_{false};
    lumo_event wake_;
    lumo_thread_base thread_;
};
