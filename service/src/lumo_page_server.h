// The page server: a loopback TCP listener and its page connections, polled by one thread.
// Reads are reassembled into framed messages; a read starting with '<' on a connection with no
// partial message gets the cross-domain policy answer. Closing a connection (by the peer, on a
// read error or on garbage) is reported before its socket is closed.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "lumo_page_codec.h"

// At most this many polled sockets, the listening socket included.
constexpr size_t LUMO_PAGE_MAX_POLLED = 64;

// Receives what arrives on page connections. Called on the page-server thread.
class lumo_page_events {
public:
    // One complete message; payload holds head.data_len bytes, valid during the call.
    virtual void on_page_message(int connection, const MsgHead& head, const uint8_t* payload) = 0;
    // The connection closed; its socket is still open during the call and closed right after.
    virtual void on_page_closed(int connection) = 0;

protected:
    ~lumo_page_events() = default;
};

class lumo_page_server {
public:
    explicit lumo_page_server(lumo_page_events& events);
    ~lumo_page_server();
    lumo_page_server(const lumo_page_server&) = delete;
    lumo_page_server& operator=(const lumo_page_server&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). 0, or -1 with the log line.
    int open(uint16_t port);
    // The port listened on, 0 when not open.
    uint16_t port() const { return port_; }
    // One poll step: waits at most timeout_ms for readable sockets, accepts, reads, dispatches.
    // Called on the page-server thread only.
    void poll_step(int timeout_ms);
    // Closes every client socket and the listening socket. Call with the poll thread stopped.
    void close_all();
    // Number of open page connections (any thread).
    size_t connection_count() const;

private:
    struct connection {
        int fd;
        lumo_page_assembler assembler;
    };

    void accept_one();
    // Reads once; false when the connection must be closed.
    bool read_from(connection& client);
    void close_connection(size_t index);

    lumo_page_events& events_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex lock_;  // guards clients_ against connection_count()
    std::vector<std::unique_ptr<connection>> clients_;
    std::vector<uint8_t> read_buffer_;  // one read of at most 2048 bytes per connection
    std::vector<pollfd> polled_;        // the listening socket, then the connections
};
