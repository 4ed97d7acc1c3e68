// A stand-in for the platform's web server, for tests and for trying the programs on one machine.
//
// Requests are answered from a route table: each route is one path ("/uploads/getVersion") with a
// function that builds the answer. Route families live in files of their own and add themselves
// with add_route (the machine identity here, the updater's routes in lumo_web_update_routes.h).
// Files put in with add_file are served at their path with ETag, Content-Length and Range (206),
// and routes may hand out the same files (file_answer). Every route counts its requests and
// keeps them, and a fault switch per route (set_fault) breaks its answers on purpose: cut the
// connection after K bytes, stall, corrupt bytes, answer 204, or send broken JSON.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;

// One request as the peer saw it.
struct lumo_web_request {
    std::string method;                          // "GET", "POST", "HEAD"
    std::string path;                            // "/uploads/getVersion", without the query
    std::string target;                          // the request target as sent, query encoded
    std::map<std::string, std::string> query;    // decoded query arguments
    std::map<std::string, std::string> headers;  // header names in lower case
    std::string body;                            // POST body

    std::string header(const std::string& lower_case_name) const;
    std::string argument(const std::string& name) const;
};

// One answer built by a route.
struct lumo_web_answer {
    int status = 200;
    std::string body;
    std::string content_type = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    bool ranges = false;  // a file: honour "Range: bytes=N-" with 206, send Accept-Ranges
};

// A plain-text answer with that status.
lumo_web_answer lumo_web_text_answer(int status, std::string body);

// Ways to break a route's answers; any mix. `times` answers are broken, then the switch is off.
struct lumo_web_fault {
    int64_t cut_after_bytes = -1;    // close the connection after this many body bytes
    int64_t stall_after_bytes = -1;  // after this many body bytes send nothing for stall_ms
    uint32_t stall_ms = 0;
    int64_t corrupt_at = -1;      // invert the byte at this offset of the answer's body
    bool no_content = false;      // answer 204 without a body (the token is not valid)
    bool malformed_json = false;  // send only the first half of the body
    int times = 1 << 30;          // number of answers to break
};

class lumo_web_peer {
public:
    using route = std::function<lumo_web_answer(const lumo_web_request&)>;

    lumo_web_peer();
    ~lumo_web_peer();
    lumo_web_peer(const lumo_web_peer&) = delete;
    lumo_web_peer& operator=(const lumo_web_peer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). Returns the port, or -1. Routes, files and
    // faults may be changed while it runs.
    int start(uint16_t port = 0);
    // The same over TLS with the given certificate and key (PEM); base_url is then "https://".
    int start_tls(const std::string& certificate_pem, const std::string& key_pem,
                  uint16_t port = 0);
    void stop();
    // "http://127.0.0.1:<port>/" once started: the server base URL of the updater.
    std::string base_url() const;
    int port() const { return port_; }

    // Adds (or replaces) the route for path; any method reaches it.
    void add_route(const std::string& path, route handler);
    // Serves data at path (GET and HEAD, with ETag and Range).
    void add_file(const std::string& path, const std::string& data);
    // Answers path with 302 and Location: to (a path of this peer or a whole URL).
    void add_redirect(const std::string& path, const std::string& to);
    // The answer for a file put in with add_file, as its own path would give it (404 when there
    // is no such file): the path may be a whole URL ("http://host:port/files/a.deb").
    lumo_web_answer file_answer(const std::string& path_or_url, const lumo_web_request& request);

    // Breaks the answers of the route (or file) at path; clear_fault switches it off.
    void set_fault(const std::string& path, const lumo_web_fault& fault);
    void clear_fault(const std::string& path);

    // Requests that reached path so far, and copies of them in arrival order.
    int requests(const std::string& path) const;
    std::vector<lumo_web_request> received(const std::string& path) const;
    // Every path asked for so far with its number of requests.
    std::map<std::string, int> counters() const;

    // The identity handed out by "/idserver/service/getMachineId".
    void set_machine_id(const std::string& id);
    int machine_id_requests() const { return requests("/idserver/service/getMachineId"); }

    // Answers one request; public for the C callback of the HTTP library. The answer has the
    // fault of the route applied (fault receives it for the body's sending).
    lumo_web_answer answer(const lumo_web_request& request, lumo_web_fault* fault);
    // True while the peer is being stopped: stalls end early.
    bool stopping() const { return stopping_; }

private:
    bool take_fault(const std::string& path, lumo_web_fault* fault);

    int start_daemon(uint16_t port, const std::string* certificate_pem, const std::string* key_pem);

    MHD_Daemon* daemon_ = nullptr;
    int port_ = -1;
    bool tls_ = false;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, route> routes_;
    std::map<std::string, std::string> files_;
    std::map<std::string, lumo_web_fault> faults_;
    std::map<std::string, std::vector<lumo_web_request>> received_;
    std::string machine_id_ = "0123456789abcdef0123456789abcdef";
};

// The path part of a URL ("http://h:1/a/b?x" gives "/a/b"); a path is returned as it is.
std::string lumo_web_url_path(const std::string& url);
