// File downloads of the updater as the package and gift downloads share them: a header-only
// probe of the file's URL, then a download into a file that resumes after every time-out until
// the file has the probed length. Both log their lines through debug_info, with any token in a
// URL masked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "lumo_http_client.h"

// Results besides libcurl's codes.
constexpr int LUMO_HTTP_TOKEN_INVALID = 999;  // the server answered 204: the token is not valid
constexpr int LUMO_HTTP_FETCH_FAILED = 1000;  // the probe failed or the file cannot be opened

struct lumo_http_probe_result {
    int code = -1;              // 0, or libcurl's code of the probe
    int64_t length = -1;        // Content-Length, -1 when the answer had none
    std::string etag;           // ETag, quotes kept; empty when none
    std::string effective_url;  // the URL after redirects
    long redirects = 0;
};

// HEAD of url: connect and total time-out 30 s, HTTP errors fail, up to five redirects.
// Logs "new info: redirect counts: ... etag:... length:..." with the URLs masked.
lumo_http_probe_result lumo_http_probe(lumo_http_client& client, const std::string& url,
                                       const std::string& ca_file = "");

struct lumo_http_fetch_request {
    std::string url;               // the download request
    std::string target;            // the file appended to
    int64_t expected_length = -1;  // from the probe; -1 when unknown
    uint32_t connect_timeout_ms = 30000;
    uint32_t total_timeout_ms = 500000;
    uint32_t retry_pause_ms = 500;  // pause before resuming after a time-out
    // Resumed attempts in a row that brought no new byte before the download gives up.
    int max_idle_attempts = 10;
    int64_t max_receive_bytes_per_s = 0;
    // Progress of the whole file (done, total; total 0 while unknown), on the calling thread.
    std::function<void(int64_t done, int64_t total)> on_progress;
    // When given and cleared, the download stops between attempts (and within one) with 42.
    const std::atomic<bool>* running = nullptr;
    std::string ca_file;
};

// Downloads request.url into request.target, resuming from the file's size. Logs
// "/-----------------------------------------------------/" and "[download] <url> --> <target>";
// each new whole percent logs "Progress: (<KB>/<KB>)[<percent>]". After a time-out (28), a
// connection that ended early (18) or broke (56) the download pauses retry_pause_ms and resumes
// from the file's size; a file with expected_length bytes, or one the server has nothing more
// for (416 to the range asked), is a success. A transfer
// that ends with status 204 logs "[curl download file failed] token is invalid" and gives
// LUMO_HTTP_TOKEN_INVALID. Otherwise libcurl's result; LUMO_HTTP_FETCH_FAILED when the target
// cannot be opened.
int lumo_http_fetch(lumo_http_client& client, const lumo_http_fetch_request& request);

// Size of the file at path, -1 when it does not exist.
int64_t lumo_http_file_size(const std::string& path);
