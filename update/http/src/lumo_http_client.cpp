/*
 * Implements lumo_http_client on one libcurl easy handle. Each public call builds a lumo_http_call
 * on its stack; prepare resets the handle and sets the shared options with that call as the
 * callbacks' user pointer, and perform runs the transfer and fills the status, redirect count and
 * final URL. The callbacks fill the response while libcurl runs: on_header the length and ETag,
 * on_text the body, on_file the download file. download opens the target in append mode, asks for
 * a range from the file's size, and on_file empties the file when the server answers 200 instead
 * of 206.
 */
#include "lumo_http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

// What one call collects while libcurl runs it; reached from the callbacks.
struct lumo_http_call {
    // Filled piece by piece by the callbacks, then completed and copied out by perform.
    lumo_http_response response;
    CURL* handle = nullptr;
    int fd = -1;              // download target, -1 for text calls
    int64_t resume_from = 0;  // bytes the file had before the call
    bool restarted = false;   // the server ignored the range: the file was emptied
    bool write_failed = false;
    // Set by prepare; on_progress reads the caller's callback through it, and the options outlive
    // the call because both live for one public method.
    const lumo_http_options* options = nullptr;
};

namespace {

// Used for both the request and redirects, so a redirect cannot switch to another scheme.
constexpr const char* kProtocols = "http,https";

// Header lines of an answer; a redirect's next answer starts the fields over.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* call = static_cast<lumo_http_call*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // A status line starts a new answer, so fields from an earlier redirect are dropped: a 302
    // with "Content-Length: 0" followed by a 200 with 5000 reports 5000, and an ETag only on the
    // 302 is not kept.
    if (line.rfind("HTTP/", 0) == 0) {
        call->response.content_length = -1;
        call->response.etag.clear();
    }
    const size_t colon = line.find(':');
    // Lines without a colon, such as the status line and the blank end line, carry no field;
    // returning bytes is still required, since libcurl stops the transfer on any other count.
    if (colon == std::string::npos)
        return bytes;
    const std::string name = line.substr(0, colon);
    // Only spaces are skipped, so "ETag: \"abc\"" gives "\"abc\"" with its quotes.
    size_t start = line.find_first_not_of(' ', colon + 1);
    const std::string value = start == std::string::npos ? std::string() : line.substr(start);
    if (strcasecmp(name.c_str(), "Content-Length") == 0)
        call->response.content_length = std::strtoll(value.c_str(), nullptr, 10);
    else if (strcasecmp(name.c_str(), "ETag") == 0)
        call->response.etag = value;
    return bytes;
}

size_t on_text(char* data, size_t size, size_t count, void* user) {
    auto* call = static_cast<lumo_http_call*>(user);
    // Returning the full count tells libcurl the body was taken; any other count aborts with a
    // write error.
    call->response.body.append(data, size * count);
    return size * count;
}

// Writes a piece of a download. The first piece of an answer that is not 206 while resuming
// means the server sends the whole file again: the file starts over.
size_t on_file(char* data, size_t size, size_t count, void* user) {
    auto* call = static_cast<lumo_http_call*>(user);
    const size_t bytes = size * count;
    // Checked only on the first piece of a resumed call. Example: the file has 1000 bytes, the
    // request asks "1000-", and the server answers 200 with all 5000 bytes; the file is emptied
    // and, through O_APPEND, ends with exactly those 5000 bytes, and progress counts from 0.
    if (call->resume_from > 0 && !call->restarted && call->response.bytes_written == 0) {
        long status = 0;
        curl_easy_getinfo(call->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200) {
            // Returning 0 makes libcurl end the call with its write error (23).
            if (ftruncate(call->fd, 0) != 0)
                return 0;
            call->resume_from = 0;
            call->restarted = true;
        }
    }
    size_t done = 0;
    // write may take only part of the buffer, so the rest is written in a loop; a failure sets
    // write_failed, which perform turns into the call's result.
    while (done < bytes) {
        const ssize_t n = write(call->fd, data + done, bytes - done);
        if (n <= 0) {
            call->write_failed = true;
            return done;
        }
        done += static_cast<size_t>(n);
    }
    // Counts only this call's bytes, which is also what lets the check above recognise the first
    // piece.
    call->response.bytes_written += static_cast<int64_t>(bytes);
    return bytes;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* call = static_cast<lumo_http_call*>(user);
    const int64_t base = call->resume_from;
    // libcurl passes the answer's total and received bytes; adding the bytes the file already had
    // makes progress cover the whole file: 1000 on disk, 4000 to come, 500 received gives (1500,
    // 5000). A total of 0 stays 0, and returning 1 aborts the call with code 42.
    const bool keep_going = call->options->on_progress(base + now, total > 0 ? base + total : 0);
    return keep_going ? 0 : 1;
}

// Called right after curl_easy_reset, so every option of a call is set here anew; the body goes to
// on_text unless download replaces the write function.
void set_common_options(CURL* handle, const std::string& url, const lumo_http_options& options,
                        lumo_http_call* call) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl check that the certificate matches the host name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout_ms));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout_ms));
    // Redirects are followed only when at least one is allowed.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, options.fail_on_http_error ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, call);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_text);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, call);
    if (options.max_receive_bytes_per_s > 0)
        curl_easy_setopt(handle, CURLOPT_MAX_RECV_SPEED_LARGE,
                         static_cast<curl_off_t>(options.max_receive_bytes_per_s));
    if (options.on_progress) {
        // libcurl calls the progress function only when NOPROGRESS is 0 as well.
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, call);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }
}

}  // namespace

void lumo_http_global_init() {
    static std::once_flag once;
    // call_once runs the global set-up once even when clients are built on several threads at
    // once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

lumo_http_client::lumo_http_client() {
    lumo_http_global_init();
    // A null handle is kept: prepare then returns false and perform answers CURLE_FAILED_INIT.
    handle_ = curl_easy_init();
}

lumo_http_client::~lumo_http_client() {
    if (handle_ != nullptr)
        curl_easy_cleanup(static_cast<CURL*>(handle_));
}

bool lumo_http_client::prepare(lumo_http_call& call, const std::string& url,
                               const lumo_http_options& options) {
    call.options = &options;
    call.handle = static_cast<CURL*>(handle_);
    if (call.handle == nullptr)
        return false;
    // Clears the previous call's options while the handle keeps its open connections.
    curl_easy_reset(call.handle);
    set_common_options(call.handle, url, options, &call);
    return true;
}

lumo_http_response lumo_http_client::perform(lumo_http_call& call, const std::string& url) {
    if (call.handle == nullptr) {
        call.response.code = CURLE_FAILED_INIT;
        return call.response;
    }
    call.response.code = curl_easy_perform(call.handle);
    // A failed write wins over whatever code libcurl gave.
    if (call.write_failed)
        call.response.code = CURLE_WRITE_ERROR;
    // Read even after a failure; status stays 0 when no answer came.
    curl_easy_getinfo(call.handle, CURLINFO_RESPONSE_CODE, &call.response.status);
    curl_easy_getinfo(call.handle, CURLINFO_REDIRECT_COUNT, &call.response.redirect_count);
    const char* effective = nullptr;
    curl_easy_getinfo(call.handle, CURLINFO_EFFECTIVE_URL, &effective);
    // Falls back to the requested URL when libcurl has none.
    call.response.effective_url = effective != nullptr ? effective : url;
    return call.response;
}

lumo_http_response lumo_http_client::get(const std::string& url, const lumo_http_options& options) {
    lumo_http_call call;
    // When prepare fails, perform still runs and reports CURLE_FAILED_INIT.
    if (prepare(call, url, options))
        curl_easy_setopt(call.handle, CURLOPT_HTTPGET, 1L);
    return perform(call, url);
}

lumo_http_response lumo_http_client::post(const std::string& url, const std::string& body,
                                          const lumo_http_options& options) {
    lumo_http_call call;
    if (prepare(call, url, options)) {
        curl_easy_setopt(call.handle, CURLOPT_POST, 1L);
        // The size is set before COPYPOSTFIELDS, as libcurl reads it when copying the body.
        curl_easy_setopt(call.handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(call.handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    return perform(call, url);
}

lumo_http_response lumo_http_client::head(const std::string& url,
                                          const lumo_http_options& options) {
    lumo_http_call call;
    if (prepare(call, url, options))
        curl_easy_setopt(call.handle, CURLOPT_NOBODY, 1L);
    return perform(call, url);
}

lumo_http_response lumo_http_client::download(const std::string& url, const std::string& path,
                                              const lumo_http_options& options) {
    lumo_http_call call;
    // O_APPEND sends every write to the end of the file, including the writes after on_file
    // empties it; a new file gets mode 0644.
    call.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat info {};
    if (call.fd < 0 || fstat(call.fd, &info) != 0) {
        if (call.fd >= 0)
            close(call.fd);
        call.response.code = CURLE_WRITE_ERROR;
        return call.response;
    }
    // The file's size is where the download resumes: 1000 bytes on disk give the range "1000-". An
    // empty file asks for no range.
    call.resume_from = info.st_size;
    if (prepare(call, url, options)) {
        curl_easy_setopt(call.handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(call.handle, CURLOPT_WRITEFUNCTION, &on_file);
        // A range rather than libcurl's resume, which fails on a server that sends it all.
        const std::string range = std::to_string(call.resume_from) + "-";
        if (call.resume_from > 0)
            curl_easy_setopt(call.handle, CURLOPT_RANGE, range.c_str());
    }
    perform(call, url);
    // The file is closed before returning, whatever the result.
    close(call.fd);
    return call.response;
}

std::string lumo_http_mask_secrets(const std::string& url) {
    std::string masked = url;
    size_t at = 0;
    while ((at = masked.find("token=", at)) != std::string::npos) {
        const bool starts_argument = at == 0 || masked[at - 1] == '?' || masked[at - 1] == '&';
        at += 6;
        if (!starts_argument)
            continue;
        const size_t end = masked.find('&', at);
        masked.replace(at, (end == std::string::npos ? masked.size() : end) - at, "***");
    }
    return masked;
}

std::string lumo_http_encode_argument(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Each byte is handled on its own: "a b/c" becomes "a%20b%2Fc", and each byte of a multi-byte
    // character gets its own %XX.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '*';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}
