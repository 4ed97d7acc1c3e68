/*
 * Downloads a URL into a file, resuming after a timeout, an early end or a broken connection until
 * the file is whole, and asks a URL with HEAD for its length, tag and redirects. lumo_http_fetch
 * first checks that the target can be opened for appending. It then builds one set of client
 * options whose progress call logs each new whole percent and passes the figures to the request's
 * own callback. After that it loops: it reads the file's size, checks the stop flag, calls
 * client.download and sorts the result into finished, failed or try again. The progress call holds
 * the request by reference and the percent counter by pointer, both living on lumo_http_fetch's
 * stack, so the options are only valid during that call.
 */
#include "lumo_http_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "lumo_log.h"

namespace {

constexpr int kPartialFile = 18;        // CURLE_PARTIAL_FILE: the connection ended early
constexpr int kTimedOut = 28;           // CURLE_OPERATION_TIMEDOUT
constexpr int kAbortedByCallback = 42;  // CURLE_ABORTED_BY_CALLBACK
constexpr int kReceiveError = 56;       // CURLE_RECV_ERROR: the connection broke
// HTTP "range not satisfiable": the server's answer when the asked-for range starts at or past the
// end of the file.
constexpr long kRangeNotSatisfiable = 416;

// Ends of a transfer after which the rest of the file is asked for again.
bool resumable(int code) {
    // Only these three codes lead to another request; 42 from a stop, and every other code, ends
    // the fetch with that code.
    return code == kTimedOut || code == kPartialFile || code == kReceiveError;
}

bool can_append(const std::string& path) {
    // O_CREAT makes an empty target when none exists, so the check fails only when the path cannot
    // be created or written, for example when a folder in it is missing. The descriptor is closed
    // at once; nothing is written here.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool is_running(const lumo_http_fetch_request& request) {
    // A null flag means the caller gave no way to stop, so the download counts as running.
    return request.running == nullptr || request.running->load();
}

// The client's progress call: logs each new whole percent and passes the figures on.
lumo_http_options download_options(const lumo_http_fetch_request& request, int* last_percent) {
    lumo_http_options options;
    options.connect_timeout_ms = request.connect_timeout_ms;
    options.total_timeout_ms = request.total_timeout_ms;
    options.max_receive_bytes_per_s = request.max_receive_bytes_per_s;
    options.ca_file = request.ca_file;
    // The lambda keeps a reference to request and the address of the caller's counter, so these
    // options must not be used after lumo_http_fetch returns.
    options.on_progress = [&request, last_percent](int64_t done, int64_t total) {
        // When the server gives no total (0 or less), the expected length stands in so that a
        // percent can still be worked out.
        if (total <= 0 && request.expected_length > 0)
            total = request.expected_length;
        if (total > 0) {
            // Integer division truncates: 150000 of 300000 gives 50, and 299999 of 300000 gives
            // 99, so 100 is logged only when done reaches total.
            const int percent = static_cast<int>(done * 100 / total);
            // The counter starts at -1, so the first call with a known total logs even at 0%.
            if (percent != *last_percent) {
                *last_percent = percent;
                // Sizes are logged in whole KiB, rounded down.
                debug_info("Progress: (%lld/%lld)[%d]", static_cast<long long>(done / 1024),
                           static_cast<long long>(total / 1024), percent);
            }
        }
        if (request.on_progress)
            request.on_progress(done, total > 0 ? total : 0);
        // Returning false asks the client to end the transfer; the client tests show that this
        // gives code 42.
        return is_running(request);
    };
    return options;
}

}  // namespace

int64_t lumo_http_file_size(const std::string& path) {
    struct stat info {};
    // Gives -1 when stat fails, for example for a missing file, and 0 for an empty one.
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

lumo_http_probe_result lumo_http_probe(lumo_http_client& client, const std::string& url,
                                       const std::string& ca_file) {
    lumo_http_options options;
    // The probe does not take timeouts from its caller: connect and total are each fixed at 30 s,
    // with up to 5 redirects followed.
    options.connect_timeout_ms = 30000;
    options.total_timeout_ms = 30000;
    options.max_redirects = 5;
    options.ca_file = ca_file;
    const lumo_http_response response = client.head(url, options);
    lumo_http_probe_result probe;
    probe.code = response.code;
    probe.length = response.content_length;
    probe.etag = response.etag;
    probe.effective_url = response.effective_url;
    probe.redirects = response.redirect_count;
    // Both URLs pass through lumo_http_mask_secrets so that token values never reach the log; the
    // tag and length are logged as received.
    debug_info(
        "\n\nnew info: redirect counts: %ld / redirect url: %s / effective url:%s\n"
        "etag:%s length:%lld",
        probe.redirects, lumo_http_mask_secrets(url).c_str(),
        lumo_http_mask_secrets(probe.effective_url).c_str(), probe.etag.c_str(),
        static_cast<long long>(probe.length));
    return probe;
}

int lumo_http_fetch(lumo_http_client& client, const lumo_http_fetch_request& request) {
    debug_info("/-----------------------------------------------------/");
    debug_info("[download] %s --> %s", lumo_http_mask_secrets(request.url).c_str(),
               request.target.c_str());
    // Runs before any request, so a target that cannot be opened fails without contacting the
    // server.
    if (!can_append(request.target))
        return LUMO_HTTP_FETCH_FAILED;
    // Per-call state written by the progress call inside options.
    int last_percent = -1;
    const lumo_http_options options = download_options(request, &last_percent);
    // Counts resumable attempts in a row that wrote no bytes.
    int idle_attempts = 0;
    for (;;) {
        // Read again each round because the previous attempt may have appended to the file.
        const int64_t size = lumo_http_file_size(request.target);
        // A length of 0 or less means unknown; then only a 416, a non-resumable code or the idle
        // limit ends the loop. With 300000 expected and 300000 on disk it returns 0 without a
        // request.
        if (request.expected_length > 0 && size >= request.expected_length)
            return 0;
        // Checked only here, before each request, so a flag that is already false gives 42 and no
        // request at all.
        if (!is_running(request))
            return kAbortedByCallback;
        const lumo_http_response response = client.download(request.url, request.target, options);
        // Checked before the code is sorted, so a 416 counts as success even if the client reports
        // it as an error. It needs size > 0: for an empty file a 416 is not taken as success.
        if (response.status == kRangeNotSatisfiable && size > 0)
            return 0;  // nothing after the part already here: the file is whole
        // A 204 on an otherwise successful transfer is reported as an invalid token, before any
        // retry logic.
        if (response.code == 0 && response.status == 204) {
            debug_info("[curl download file failed] token is invalid");
            return LUMO_HTTP_TOKEN_INVALID;
        }
        // Success (code 0) also leaves here, returning 0, as does every error that cannot be
        // resumed.
        if (!resumable(response.code))
            return response.code;
        // A connection can drop right after the last byte; this check avoids an extra request for
        // a file that is already whole.
        if (request.expected_length > 0 &&
            lumo_http_file_size(request.target) >= request.expected_length)
            return 0;
        // Any written byte resets the count. With max_idle_attempts 2, two timeouts in a row that
        // write nothing return 28 after exactly two requests; a limit of 0 or less ends the fetch
        // after the first resumable failure.
        idle_attempts = response.bytes_written > 0 ? 0 : idle_attempts + 1;
        if (idle_attempts >= request.max_idle_attempts)
            return response.code;
        // The stop flag is not looked at during the pause, only at the top of the next round.
        std::this_thread::sleep_for(std::chrono::milliseconds(request.retry_pause_ms));
    }
}
