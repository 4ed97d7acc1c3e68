/*
 * Serves the page over loopback. One acceptor on a background io thread hands each TCP connection
 * to an http_request. That request reads a single request under a time limit and answers with a
 * file from the web folder or an error status, or it passes the socket to adopt when it is a
 * WebSocket upgrade on the link path from an allowed origin. Adopted sessions live in sessions_,
 * keyed by increasing ids under lock_. Session events go to the page events, and page_write queues
 * data on a looked-up session.
 */
#include "lumo_ws_server.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lumo_log.h"
#include "lumo_network.h"
#include "lumo_page_origin.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The limit applies to reading the request and again to writing the reply; an upgraded socket has
// it removed.
constexpr auto REQUEST_TIME_LIMIT = std::chrono::seconds(10);
constexpr size_t REQUEST_HEADER_LIMIT = 8192;
// 4 MiB; larger files are answered as not found.
constexpr size_t PAGE_FILE_MAX_BYTES = 4u << 20;
// The TCP page server's limit: at most this many page connections on each link.
constexpr size_t MAX_CONNECTIONS = LUMO_PAGE_MAX_POLLED - 1;

struct file_kind {
    const char* extension;
    const char* content_type;
};
constexpr file_kind PAGE_FILE_KINDS[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
};

// The content type of a page file name, or null when the name is not one the page may ask for:
// one plain name in the web folder (letters, digits, '-', '_', one extension from the table).
const char* page_file_type(const std::string& name) {
    // Exactly one dot, not at the start: "app.js" passes, while ".js", "index" and "a.b.js" fail.
    // Since '/' is not allowed before the dot, subfolder and "../" requests are refused.
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || name.find('.', dot + 1) != std::string::npos)
        return nullptr;
    // The cast to unsigned char keeps isalnum defined for bytes above 0x7f.
    const bool plain = std::all_of(name.begin(), name.begin() + dot, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
    if (!plain)
        return nullptr;
    const std::string extension = name.substr(dot);
    // The extension comparison is case-sensitive, so "A.HTML" is refused.
    for (const auto& kind : PAGE_FILE_KINDS) {
        if (extension == kind.extension)
            return kind.content_type;
    }
    return nullptr;
}

// Request target without its query; "/" is the page itself.
std::string page_file_name(beast::string_view target) {
    // Without '?', find gives npos and the whole target is kept. For example, "/app.js?v=2" gives
    // "app.js", and a target not starting with '/' gives an empty name that later fails as not
    // found.
    const beast::string_view without_query = target.substr(0, target.find('?'));
    const std::string path(without_query.data(), without_query.size());
    if (path == "/")
        return "index.html";
    return path.size() > 1 && path[0] == '/' ? path.substr(1) : std::string();
}

// Outside text for a log line: printable ASCII only, at most 100 characters.
std::string printable(beast::string_view text) {
    std::string out;
    for (char c : text.substr(0, 100))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out;
}

bool read_small_file(const std::filesystem::path& path, std::string& out) {
    std::error_code error;
    // With the error_code overloads nothing throws; on error file_size returns the largest
    // uintmax_t, which exceeds the limit and fails.
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > PAGE_FILE_MAX_BYTES) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only a hard read error counts as failure.
    return !in.bad();
}

}  // namespace

// One HTTP connection: reads one request and answers it with a page file, an error status or
// the upgrade to a page connection.
class lumo_ws_server::http_request final : public std::enable_shared_from_this<http_request> {
public:
    http_request(lumo_ws_server& server, tcp::socket&& socket)
        : server_(server), stream_(std::move(socket)) {
        parser_.header_limit(REQUEST_HEADER_LIMIT);
        // A body limit of zero makes any request carrying a body fail to read, and such a request
        // gets no answer.
        parser_.body_limit(0);
    }

    void read() {
        stream_.expires_after(REQUEST_TIME_LIMIT);
        // Capturing self keeps the request alive while the read is pending. On a timeout or
        // oversized header nothing is answered, and the socket closes when the last reference
        // goes.
        http::async_read(stream_, buffer_, parser_,
                         [self = shared_from_this()](beast::error_code error, size_t) {
                             if (!error)
                                 self->answer(self->parser_.get());
                         });
    }

private:
    void answer(const lumo_ws_session::request& request) {
        // The upgrade check comes first, so an upgrade request is never served as a file.
        if (beast::websocket::is_upgrade(request)) {
            upgrade(request);
        } else if (request.method() == http::verb::get || request.method() == http::verb::head) {
            serve_file(request);
        } else {
            reply(http::status::method_not_allowed, "text/plain", "GET only\n");
        }
    }

    void upgrade(const lumo_ws_session::request& request) {
        // The target is compared whole, so the link path with a query string is answered 404.
        if (request.target() != beast::string_view(LUMO_WS_LINK_PATH)) {
            reply(http::status::not_found, "text/plain", "no such link\n");
            return;
        }
        const beast::string_view origin = request[http::field::origin];
        if (!lumo_page_origin_allowed(server_.origins_,
                                      std::string_view(origin.data(), origin.size()))) {
            debug_info("page WebSocket refused (403): origin \"%s\" is not allowed",
                       printable(origin).c_str());
            reply(http::status::forbidden, "text/plain", "origin not allowed\n");
            return;
        }
        // Once connection_count reaches MAX_CONNECTIONS, further upgrades get 503.
        if (server_.connection_count() >= MAX_CONNECTIONS) {
            debug_info("page WebSocket refused: %zu page connections open", MAX_CONNECTIONS);
            reply(http::status::service_unavailable, "text/plain", "too many connections\n");
            return;
        }
        // The stream's time limit is cleared before the socket leaves it, so no expiry stays armed
        // on the page connection.
        stream_.expires_never();
        server_.adopt(stream_.release_socket(), request);
    }

    void serve_file(const lumo_ws_session::request& request) {
        const std::string name = page_file_name(request.target());
        const char* type = page_file_type(name);
        std::string body;
        // A disallowed name, a missing web folder and an unreadable file all give the same 404.
        if (type == nullptr || server_.web_dir_.empty() ||
            !read_small_file(std::filesystem::path(server_.web_dir_) / name, body)) {
            reply(http::status::not_found, "text/plain", "not found\n");
            return;
        }
        reply(http::status::ok, type, std::move(body), request.method() == http::verb::head);
    }

    void reply(http::status status, const char* type, std::string body, bool head_only = false) {
        response_.result(status);
        response_.version(11);
        response_.set(http::field::content_type, type);
        response_.set(http::field::cache_control, "no-store");
        response_.keep_alive(false);
        response_.body() = std::move(body);
        // The Content-Length is set from the full body before a HEAD reply clears it, so HEAD
        // reports the size GET would send.
        response_.prepare_payload();
        if (head_only)
            response_.body().clear();
        stream_.expires_after(REQUEST_TIME_LIMIT);
        // One request per connection: after the write, whether it succeeded or not, both
        // directions are shut down.
        http::async_write(stream_, response_,
                          [self = shared_from_this()](beast::error_code, size_t) {
                              beast::error_code ignored;
                              self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                          });
    }

    lumo_ws_server& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    http::response<http::string_body> response_;
};

lumo_ws_server::lumo_ws_server(lumo_page_events& events) : events_(events) {}

lumo_ws_server::~lumo_ws_server() {
    stop();
}

int lumo_ws_server::open(uint16_t port) {
    beast::error_code error;
    // Binds only to the loopback address. Port 0 takes a free port, which is read back into port_
    // after listening.
    const tcp::endpoint endpoint(net::ip::make_address(LUMO_LOOPBACK), port);
    acceptor_.open(endpoint.protocol(), error);
    // Each step runs only if the previous one succeeded; any failure closes the acceptor, so start
    // refuses it.
    if (!error)
        acceptor_.set_option(net::socket_base::reuse_address(true), error);
    if (!error)
        acceptor_.bind(endpoint, error);
    if (!error)
        acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        debug_info("page WebSocket server: cannot listen on 127.0.0.1:%u (%s)", port,
                   error.message().c_str());
        acceptor_.close(error);
        return -1;
    }
    port_ = acceptor_.local_endpoint(error).port();
    return 0;
}

int lumo_ws_server::start() {
    // Fails unless open succeeded and the thread is idle. The first accept is queued before the
    // thread starts running io_.
    if (!acceptor_.is_open() || thread_.is_running())
        return -1;
    accept_next();
    return thread_.start(this, "page-ws");
}

int lumo_ws_server::run() {
    // The work guard keeps io_.run from returning when no handler is pending, so it ends only
    // through stop.
    auto work = net::make_work_guard(io_);
    io_.run();
    return 0;
}

void lumo_ws_server::stop() {
    // io_ is stopped before thread_.stop and before the acceptor and sessions are closed.
    io_.stop();
    thread_.stop();
    beast::error_code ignored;
    acceptor_.close(ignored);
    port_ = 0;
    std::map<int, std::shared_ptr<lumo_ws_session>> sessions;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The sessions are moved out under the lock and closed after it is released, so lock_ is
        // not held during close_quietly.
        sessions.swap(sessions_);
    }
    for (auto& [id, session] : sessions)
        session->close_quietly();
}

void lumo_ws_server::accept_next() {
    acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
        // Closing the acceptor in stop aborts the pending accept, which ends the loop. Other
        // errors skip that connection and keep accepting.
        if (error == net::error::operation_aborted)
            return;
        if (!error)
            std::make_shared<http_request>(*this, std::move(socket))->read();
        accept_next();
    });
}

void lumo_ws_server::adopt(tcp::socket&& socket, const lumo_ws_session::request& upgrade) {
    std::shared_ptr<lumo_ws_session> session;
    {
        std::lock_guard<std::mutex> guard(lock_);
        lumo_ws_host& host = *this;
        // Ids increase by one per adopted connection. The session sees the server only through the
        // lumo_ws_host interface.
        session = std::make_shared<lumo_ws_session>(next_id_++, std::move(socket), host);
        sessions_.emplace(session->id(), session);
    }
    // The session is registered before its handshake starts, and the handshake runs outside lock_.
    session->accept(upgrade);
}

void lumo_ws_server::session_message(int id, const MsgHead& head, const uint8_t* payload) {
    events_.on_page_message(id, head, payload);
}

void lumo_ws_server::session_closed(int id) {
    // The page events learn of the close before the entry is erased.
    events_.on_page_closed(id);
    std::lock_guard<std::mutex> guard(lock_);
    sessions_.erase(id);
}

int lumo_ws_server::page_write(int connection, const uint8_t* data, size_t length) {
    std::shared_ptr<lumo_ws_session> session;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = sessions_.find(connection);
        if (found == sessions_.end())
            return -1;
        session = found->second;
    }
    // enqueue runs outside the lock. The shared pointer keeps the session alive even if it closes
    // meanwhile; an unknown id or a refused enqueue gives -1.
    return session->enqueue(data, length) ? 0 : -1;
}

size_t lumo_ws_server::connection_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sessions_.size();
}
