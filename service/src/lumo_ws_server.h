// The WebSocket page link: a loopback HTTP listener, polled by one thread ("page-ws"), that
// serves the page's own files from the web folder and upgrades requests for "/link" to page
// connections when their Origin is on the allow-list (anything else gets 403 and a log line).
// On a page connection each binary WebSocket message holds one framed page message, as on the
// TCP page link; what arrives goes to the same page events as the TCP page server's.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_page_output.h"
#include "lumo_page_server.h"
#include "lumo_thread.h"
#include "lumo_ws_session.h"

// WebSocket page connections are numbered from here, above every socket number, so that one
// connection number names one page connection whatever its link.
constexpr int LUMO_WS_FIRST_CONNECTION = 1 << 24;
// The path of the page link's upgrade requests.
constexpr const char* LUMO_WS_LINK_PATH = "/link";

class lumo_ws_server final : public lumo_page_output,
                             private lumo_ws_host,
                             private _lumo_thread_base {
public:
    explicit lumo_ws_server(lumo_page_events& events);
    ~lumo_ws_server() override;
    lumo_ws_server(const lumo_ws_server&) = delete;
    lumo_ws_server& operator=(const lumo_ws_server&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). 0, or -1 with the log line.
    int open(uint16_t port);
    uint16_t port() const { return port_; }
    // The folder of the page's files (empty: no files served) and the allowed origins. Set
    // before start.
    void set_web_dir(std::string web_dir) { web_dir_ = std::move(web_dir); }
    void set_origins(std::vector<std::string> origins) { origins_ = std::move(origins); }
    // Starts the io thread. 0, or -1 (not open, or no thread).
    int start();
    // Stops the thread and closes every socket, without page events. Idempotent.
    void stop();

    // True when the connection number belongs to this link.
    static bool owns(int connection) { return connection >= LUMO_WS_FIRST_CONNECTION; }
    int page_write(int connection, const uint8_t* data, size_t length) override;
    size_t connection_count() const;

    // The HTTP side: a GET of a page file, or an upgrade. io thread.
    class http_request;

private:
    int run() override;
    void accept_next();
    void session_message(int id, const MsgHead& head, const uint8_t* payload) override;
    void session_closed(int id) override;
    // Upgrade of an allowed request: a new page connection. io thread.
    void adopt(boost::asio::ip::tcp::socket&& socket, const lumo_ws_session::request& upgrade);

    lumo_page_events& events_;
    boost::asio::io_context io_{1};
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    uint16_t port_ = 0;
    std::string web_dir_;
    std::vector<std::string> origins_;
    lumo_thread_base thread_;

    mutable std::mutex lock_;  // guards sessions_ and next_id_
    std::map<int, std::shared_ptr<lumo_ws_session>> sessions_;
    int next_id_ = LUMO_WS_FIRST_CONNECTION;
};
