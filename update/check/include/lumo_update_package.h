// Download of the installer package of a newer version: probe its URL, fetch it through the
// server's "uploads/arcSyncDown?file=<encoded URL>" into the data folder, resuming a partial
// file, and give it its finished name ("ok_" in front) when it is whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "lumo_http_client.h"
#include "lumo_update_version.h"

struct lumo_package_request {
    lumo_web_version_info info;
    std::string base_url;  // the server base URL, ending with '/'
    std::string data_dir;  // the data folder, ending with '/'
    int64_t max_receive_bytes_per_s = 0;
    uint32_t retry_pause_ms = 500;
    // Whole percents of the download as they change, on the calling thread.
    std::function<void(int percent)> on_percent;
    const std::atomic<bool>* running = nullptr;
    std::string ca_file;
};

// The package's file names in the data folder: while downloading and when finished.
std::string lumo_package_part_path(const lumo_package_request& request);
std::string lumo_package_finished_path(const lumo_package_request& request);

// 0 when the finished package is in place (an existing one counts), otherwise the download's
// result (LUMO_HTTP_FETCH_FAILED, LUMO_HTTP_TOKEN_INVALID or libcurl's code).
int lumo_download_package(lumo_http_client& client, const lumo_package_request& request);
