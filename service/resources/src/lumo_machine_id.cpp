/*
 * Obtains a machine identity and reads the service's version settings. lumo_obtain_machine_id
 * first returns the identity cached in "lumosn.eac" under the data directory. Otherwise it calls
 * fetch_once for up to fetch.attempts tries, waiting between them. Each try opens a non-blocking
 * TCP connection (connect_to), sends one HTTP GET (send_all), reads one reply (receive_reply) and
 * extracts the identity with lumo_machine_id_from_reply. A fetched identity is written to the
 * file, so later calls make no network request. lumo_load_version_conf reads the web host and
 * build kind from "version.conf", or writes the defaults when the file cannot be opened.
 */
#include "lumo_machine_id.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lumo_log.h"

namespace fs = std::filesystem;

namespace {

// The first line of version.conf is replaced by the default host when it is longer than this. A
// host line of 100 'h' characters therefore falls back.
constexpr size_t kMaxHostChars = 99;
// Build-kind lines longer than this fall back to kDefaultBuildKind, so "twelve_chars" (12
// characters) gives "release".
constexpr size_t kMaxBuildKindChars = 11;
constexpr size_t kReplyBytes = 1024;
// The identity starts this many characters after the "i" of "id". That skips the five characters
// of id":" in {"id":"...".
constexpr size_t kIdOffsetAfterTag = 5;
constexpr const char* kDefaultBuildKind = "release";

void split_host_port(const std::string& web_host, std::string& host, std::string& port) {
    const size_t colon = web_host.rfind(':');
    if (colon == std::string::npos) {
        host = web_host;
        port = "80";
    } else {
        host = web_host.substr(0, colon);
        port = web_host.substr(colon + 1);
    }
}

// Restarts poll with the full timeout after a signal interruption. Returns true only when the
// descriptor is reported and one of the requested events is set; a timeout or an error gives
// false.
bool wait_ready(int fd, short events, int timeout_ms) {
    pollfd pfd{fd, events, 0};
    int n;
    do {
        n = poll(&pfd, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    return n == 1 && (pfd.revents & events) != 0;
}

// Tries the resolved addresses in order and keeps the first socket that connects. Returns -1 when
// resolution fails or no address connects. The socket stays non-blocking, so every later send and
// recv must first go through wait_ready.
int connect_to(const std::string& web_host, int timeout_ms) {
    std::string host, port;
    split_host_port(web_host, host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int error = 0;
        socklen_t len = sizeof error;
        // A non-blocking connect usually fails with EINPROGRESS. Writability then only means the
        // attempt ended, and SO_ERROR tells whether it succeeded.
        const bool connected =
            connect(fd, a->ai_addr, a->ai_addrlen) == 0 ||
            (errno == EINPROGRESS && wait_ready(fd, POLLOUT, timeout_ms) &&
             getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0);
        if (!connected) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Loops until every byte is out, waiting for writability before each send and adding up partial
// sends. EINTR and EAGAIN retry the loop. MSG_NOSIGNAL turns a closed peer into an error instead
// of SIGPIPE.
bool send_all(int fd, const std::string& text, int timeout_ms) {
    size_t sent = 0;
    while (sent < text.size()) {
        if (!wait_ready(fd, POLLOUT, timeout_ms))
            return false;
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    return true;
}

// One reply read of up to kReplyBytes.
bool receive_reply(int fd, std::string& reply, int timeout_ms) {
    char buffer[kReplyBytes];
    if (!wait_ready(fd, POLLIN, timeout_ms))
        return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    // The reply holds exactly the received bytes; any later segment of the response is never read.
    reply.assign(buffer, static_cast<size_t>(n));
    return true;
}

// Uses one connection per attempt. On any failure the reply stays empty, so the parse yields an
// empty string, which the caller counts as a failed attempt. The HOST header carries the host
// without its port.
std::string fetch_once(const std::string& web_host, int timeout_ms) {
    const int fd = connect_to(web_host, timeout_ms);
    if (fd < 0) {
        debug_info("client_tcp.create_client error");
        return {};
    }
    std::string host, port;
    split_host_port(web_host, host, port);
    const std::string request =
        "GET /idserver/service/getMachineId HTTP/1.1\r\nHOST: " + host + "\r\n\r\n";
    std::string reply;
    if (!send_all(fd, request, timeout_ms)) {
        debug_info("client_tcp.send_str error");
    } else if (!receive_reply(fd, reply, timeout_ms)) {
        debug_info("client_tcp.recv_str error");
    }
    close(fd);
    return lumo_machine_id_from_reply(reply);
}

// Returns at most max_chars bytes. A shorter file gives a shorter string, and a stream that failed
// to open reads nothing and gives an empty string.
std::string read_first_chars(const fs::path& file, size_t max_chars) {
    std::ifstream in(file, std::ios::binary);
    std::string text(max_chars, '\0');
    in.read(text.data(), static_cast<std::streamsize>(max_chars));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// Reads one line and drops a trailing '\r', so CRLF files work. An empty or over-long line returns
// the fallback; for example "\nrelease" gives the default host.
std::string line_or_default(std::ifstream& in, size_t max_chars, const std::string& fallback) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line.empty() || line.size() > max_chars ? fallback : line;
}

// Waits the interval before the next attempt; false when the fetch was cancelled.
bool wait_between_attempts(const lumo_machine_id_fetch& fetch) {
    // With a semaphore, its timed lock serves as the sleep, and an unlock from another thread ends
    // the wait early.
    if (fetch.cancel == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fetch.interval_ms));
        return true;
    }
    return !fetch.cancel->lock(static_cast<uint32_t>(fetch.interval_ms));
}

}  // namespace

// Example: in {"id":"<id>"}, "id" is found at index 2, so the identity is taken from index 7. The
// search takes the first "id" anywhere in the reply, headers included.
std::string lumo_machine_id_from_reply(const std::string& reply) {
    const size_t tag = reply.find("id");
    // Rejects replies too short to hold a whole identity after the tag, so a partial identity is
    // never returned.
    if (tag == std::string::npos || tag + kIdOffsetAfterTag + kLumoMachineIdBytes > reply.size()) {
        return {};
    }
    return reply.substr(tag + kIdOffsetAfterTag, kLumoMachineIdBytes);
}

// Starts from the defaults and replaces each line that is present and valid. When the file cannot
// be opened, it writes "<default host>\nrelease" without a trailing newline.
lumo_version_conf lumo_load_version_conf(const std::string& data_dir) {
    const fs::path path = fs::path(data_dir) / "version.conf";
    lumo_version_conf conf{kLumoDefaultWebHost, kDefaultBuildKind};
    std::ifstream in(path, std::ios::binary);
    if (in) {
        conf.web_host = line_or_default(in, kMaxHostChars, kLumoDefaultWebHost);
        conf.build_kind = line_or_default(in, kMaxBuildKindChars, kDefaultBuildKind);
        return conf;
    }
    std::ofstream out(path, std::ios::binary);
    out << kLumoDefaultWebHost << '\n' << kDefaultBuildKind;
    // A failed write is only logged; the defaults are still returned.
    if (!out)
        debug_info("write file %s error", path.c_str());
    return conf;
}

// Whatever the cached file holds, up to kLumoMachineIdBytes characters, is returned without
// contacting the server. With zero or negative attempts, the loop is skipped and the result is
// empty.
std::string lumo_obtain_machine_id(const std::string& data_dir, const std::string& web_host,
                                   const lumo_machine_id_fetch& fetch) {
    const fs::path file = fs::path(data_dir) / "lumosn.eac";
    if (fs::exists(file))
        return read_first_chars(file, kLumoMachineIdBytes);
    for (int attempt = 0; attempt < fetch.attempts; ++attempt) {
        // There is no wait before the first try. A cancelled wait gives up at once and returns an
        // empty identity.
        if (attempt > 0 && !wait_between_attempts(fetch))
            return {};
        const std::string id = fetch_once(web_host, fetch.timeout_ms);
        if (id.empty())
            continue;
        // The identity is returned even when writing the file fails, so the next start fetches it
        // again.
        std::ofstream out(file, std::ios::binary);
        out.write(id.data(), static_cast<std::streamsize>(id.size()));
        if (!out)
            debug_info("write file %s error", file.c_str());
        return id;
    }
    return {};
}
