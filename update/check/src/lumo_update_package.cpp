/*
 * Downloads an update package into the data folder under its versioned name, then renames it with
 * the "ok_" prefix once it is complete, so a finished name stands for a whole download. A probe
 * first resolves the package URL to its final address and its length. The bytes then come through
 * the server's "uploads/arcSyncDown" route, with that final address percent-encoded as the file
 * argument.
 */
#include "lumo_update_package.h"

#include <algorithm>
#include <cstdio>

#include "lumo_http_fetch.h"
#include "lumo_log.h"

namespace {

std::string package_name(const lumo_package_request& request) {
    return lumo_package_name(request.info.version,
                             lumo_package_extension(request.info.package_url));
}

}  // namespace

std::string lumo_package_part_path(const lumo_package_request& request) {
    return request.data_dir + package_name(request);
}

std::string lumo_package_finished_path(const lumo_package_request& request) {
    return request.data_dir + "ok_" + package_name(request);
}

int lumo_download_package(lumo_http_client& client, const lumo_package_request& request) {
    const std::string finished = lumo_package_finished_path(request);
    // A finished file of any size, even an empty one, counts as done, and nothing is probed or
    // fetched again.
    if (lumo_http_file_size(finished) >= 0)
        return 0;
    const lumo_http_probe_result probe =
        lumo_http_probe(client, request.info.package_url, request.ca_file);
    if (probe.code != 0)
        return LUMO_HTTP_FETCH_FAILED;
    lumo_http_fetch_request fetch;
    fetch.url = request.base_url +
                "uploads/arcSyncDown?file=" + lumo_http_encode_argument(probe.effective_url);
    fetch.target = lumo_package_part_path(request);
    fetch.expected_length = probe.length;
    fetch.max_receive_bytes_per_s = request.max_receive_bytes_per_s;
    fetch.retry_pause_ms = request.retry_pause_ms;
    fetch.running = request.running;
    fetch.ca_file = request.ca_file;
    int last_percent = -1;
    fetch.on_progress = [&request, &last_percent](int64_t done, int64_t total) {
        if (total <= 0 || !request.on_percent)
            return;
        // Rounds to the nearest percent and caps at 100. For example, 2499 of 250000 bytes gives
        // (249900 + 125000) / 250000 = 1.
        const int percent =
            static_cast<int>(std::min<int64_t>(100, (done * 100 + total / 2) / total));
        // Only changes are passed on, so the callback never sees the same percent twice in a row.
        if (percent != last_percent) {
            last_percent = percent;
            request.on_percent(percent);
        }
    };
    const int result = lumo_http_fetch(client, fetch);
    if (result != 0)
        return result;
    // The rename publishes the package; if it fails, the complete bytes keep the plain part name
    // and no finished file exists.
    if (std::rename(fetch.target.c_str(), finished.c_str()) != 0) {
        debug_info("[download] %s cannot be renamed", fetch.target.c_str());
        return LUMO_HTTP_FETCH_FAILED;
    }
    return 0;
}
