/*
 * Downloads one gift file. lumo_gift_file_name turns a URL into a local file name;
 * lumo_download_gift probes the URL, fetches it through the server's downGift address with the
 * token, and checks the result's size against the probe.
 */
#include "lumo_gift_download.h"

#include <cstdio>

#include "lumo_log.h"

namespace {

constexpr size_t kMaxNameBytes = 200;
constexpr int kPartialFile = 18;  // CURLE_PARTIAL_FILE

}  // namespace

bool lumo_gift_file_name(const std::string& url, std::string* name) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || last.size() > kMaxNameBytes)
        return false;
    for (unsigned char c : last) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    *name = last;
    return true;
}

int lumo_download_gift(lumo_http_client& client, const lumo_gift_download_request& request,
                       std::string* etag) {
    const lumo_http_probe_result probe = lumo_http_probe(client, request.file_url, request.ca_file);
    if (probe.code != 0)
        return LUMO_HTTP_FETCH_FAILED;
    lumo_http_fetch_request fetch;
    // The file URL is encoded as one argument so that its own '?' and '&' stay inside the file
    // parameter.
    fetch.url =
        request.base_url + "uploads/downGift?file=" + lumo_http_encode_argument(request.file_url);
    if (!request.token_query.empty())
        fetch.url += "&" + request.token_query;
    fetch.target = request.target;
    fetch.expected_length = probe.length;
    fetch.connect_timeout_ms = request.connect_timeout_ms;
    fetch.total_timeout_ms = request.total_timeout_ms;
    fetch.retry_pause_ms = request.retry_pause_ms;
    fetch.running = request.running;
    fetch.ca_file = request.ca_file;
    const int result = lumo_http_fetch(client, fetch);
    if (result != 0)
        return result;
    const int64_t size = lumo_http_file_size(request.target);
    // A negative probed length skips the check. With a probed length of 1000, a 600-byte file
    // returns 18 and is kept; a 1200-byte file is deleted and also returns 18.
    if (probe.length >= 0 && size != probe.length) {
        debug_info("[download] %s has %lld bytes of %lld", request.target.c_str(),
                   static_cast<long long>(size), static_cast<long long>(probe.length));
        if (size > probe.length)
            std::remove(request.target.c_str());
        return kPartialFile;
    }
    *etag = probe.etag;
    return 0;
}
