// Download of one gift file through the web server's "uploads/downGift?file=<URL>": the file's
// URL is probed for its length and ETag, then fetched into a temporary file that resumes after
// every time-out or cut. Only a file of exactly the probed length counts as downloaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "lumo_http_fetch.h"

struct lumo_gift_download_request {
    std::string base_url;     // the server base URL, ending with '/'
    std::string file_url;     // the gift file's URL from the list
    std::string target;       // the temporary file appended to
    std::string token_query;  // "token=..."; empty before the first token
    uint32_t connect_timeout_ms = 3000;
    uint32_t total_timeout_ms = 10000;
    uint32_t retry_pause_ms = 500;
    const std::atomic<bool>* running = nullptr;
    std::string ca_file;
};

// The file name a gift URL gives its local file: the last path segment (after the last '/' or
// '\'), without query and fragment. False for a name that is empty, "." or "..", longer than
// 200 bytes, or has control characters.
bool lumo_gift_file_name(const std::string& url, std::string* name);

// Downloads the gift file. 0 when the target holds the whole file (*etag: the probe's ETag);
// LUMO_HTTP_TOKEN_INVALID when the server answered 204; LUMO_HTTP_FETCH_FAILED when the probe
// failed; otherwise libcurl's code (18 for a file still short of the probed length, which is
// kept to be continued; a file longer than that is deleted).
int lumo_download_gift(lumo_http_client& client, const lumo_gift_download_request& request,
                       std::string* etag);
