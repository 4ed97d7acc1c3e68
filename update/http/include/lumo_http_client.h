// The updater's HTTP client on libcurl: GET, POST and HEAD with time-outs and redirects, and
// downloads appended to a file that resume with "Range" from the file's current size.
//
// Every call: no signals (safe on worker threads), TLS peer and host verification on, only http
// and https (also for redirects), no verbose output. The client logs nothing itself, so a URL
// that carries a token never reaches the log from here (see lumo_http_mask_secrets for callers
// that log URLs).
//
// One client per thread: a client reuses one libcurl easy handle, reset before every call (its
// connections stay open for the next call). Nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct lumo_http_call;

struct lumo_http_options {
    uint32_t connect_timeout_ms = 60000;
    uint32_t total_timeout_ms = 60000;  // the whole call; libcurl's code 28 when it passes
    int max_redirects = 0;              // redirects followed (0: none)
    // A status of 400 or more ends the call with libcurl's code 22 (HTTP returned error).
    bool fail_on_http_error = true;
    int64_t max_receive_bytes_per_s = 0;  // 0: no limit
    // Download progress: bytes of the file so far and its whole size (both counting a resumed
    // part; total 0 while unknown). Called on the calling thread; return false to abort (42).
    std::function<bool(int64_t done, int64_t total)> on_progress;
    // Certificate authorities for TLS verification; empty: the system's.
    std::string ca_file;
};

struct lumo_http_response {
    int code = -1;                // libcurl's result (CURLcode): 0 for success
    long status = 0;              // HTTP status of the last answer, 0 when none came
    std::string body;             // get and post: the whole body
    int64_t content_length = -1;  // from "Content-Length" (last answer), -1 when absent
    std::string etag;             // from "ETag" (last answer), quotes kept
    std::string effective_url;    // the URL finally answered (after redirects)
    long redirect_count = 0;
    int64_t bytes_written = 0;  // download: bytes added to the file by this call

    bool ok() const { return code == 0; }
};

// libcurl's global set-up; the client calls it itself, once per process. A program calls it
// early, before its threads start, as libcurl asks.
void lumo_http_global_init();

class lumo_http_client {
public:
    lumo_http_client();
    ~lumo_http_client();
    lumo_http_client(const lumo_http_client&) = delete;
    lumo_http_client& operator=(const lumo_http_client&) = delete;

    lumo_http_response get(const std::string& url, const lumo_http_options& options = {});
    // POSTs body (may be empty) as application/x-www-form-urlencoded.
    lumo_http_response post(const std::string& url, const std::string& body,
                            const lumo_http_options& options = {});
    // Header-only request: status, Content-Length, ETag, redirects.
    lumo_http_response head(const std::string& url, const lumo_http_options& options = {});
    // Appends the answer to the file at path (created when missing), asking with
    // "Range: bytes=<size>-" when the file already has bytes. A server that ignores the range
    // (status 200) starts the file over, so the file never holds a part twice. The file is
    // opened by this call and closed before it returns; code 23 when it cannot be written.
    lumo_http_response download(const std::string& url, const std::string& path,
                                const lumo_http_options& options = {});

private:
    // Resets the handle and sets what every call sets; false when there is no handle.
    bool prepare(lumo_http_call& call, const std::string& url, const lumo_http_options& options);
    lumo_http_response perform(lumo_http_call& call, const std::string& url);

    void* handle_ = nullptr;  // CURL*
};

// A URL with the values of "token=" replaced by "***": the form in which URLs may be logged.
std::string lumo_http_mask_secrets(const std::string& url);

// Percent-encoding for a URL inside a query argument: every byte other than A-Z, a-z, 0-9, '.',
// '_', '-' and '*' becomes '%' and two upper-case hexadecimal digits.
std::string lumo_http_encode_argument(const std::string& text);
