// The page server: a loopback TCP listener and its page connections, polled by one thread.
// Reads are reassembled into framed messages; a read starting with '<' on a connection with no
// partial message gets the cross-domain policy answer. Closing a connection (by the peer, on a
// read error, on garbage or when it does not read what is sent to it) is reported before its
// socket is closed.
//
// Writes to a connection never block: each connection has a bounded outbox (lumo_page_outbox)
// that the poll thread flushes as the page reads, so one slow page holds up no other page and no
// media thread.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "lumo_page_codec.h"
#include "lumo_page_outbox.h"
#include "lumo_page_output.h"
#include "lumo_thread.h"

// At most this many polled sockets, the listening socket included (the server's own wake-up
// descriptor is not counted).
constexpr size_t LUMO_PAGE_MAX_POLLED = 64;
// A connection that has sent no page message this long after it was accepted is closed, so that
// silent connections cannot hold the slots a page needs.
constexpr uint32_t LUMO_PAGE_IDLE_LIMIT_MS = 10000;

// Receives what arrives on page connections. Called on the page-server thread.
class lumo_page_events {
public:
    // One complete message; payload holds head.data_len bytes, valid during the call. Returns
    // true when it is a message a page sends (the connection then is a page's and stays open).
    virtual bool on_page_message(int connection, const MsgHead& head, const uint8_t* payload) = 0;
    // The connection closed; its socket is still open during the call and closed right after.
    virtual void on_page_closed(int connection) = 0;

protected:
    ~lumo_page_events() = default;
};

class lumo_page_server final : public lumo_page_output {
public:
    // idle_limit_ms: how long a new connection may stay without a page message.
    explicit lumo_page_server(lumo_page_events& events,
                              uint32_t idle_limit_ms = LUMO_PAGE_IDLE_LIMIT_MS);
    ~lumo_page_server();
    lumo_page_server(const lumo_page_server&) = delete;
    lumo_page_server& operator=(const lumo_page_server&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). 0, or -1 with the log line.
    int open(uint16_t port);
    // The port listened on, 0 when not open.
    uint16_t port() const { return port_; }
    // One poll step: waits at most timeout_ms for readable sockets, a socket that takes waiting
    // bytes or a wake-up; accepts, reads, dispatches, flushes. Page-server thread only.
    void poll_step(int timeout_ms);
    // Closes every client socket and the listening socket. Call with the poll thread stopped.
    void close_all();
    // Number of open page connections (any thread).
    size_t connection_count() const;

    // Writes to a page connection through its outbox; never blocks. Any thread.
    int page_write(int connection, const uint8_t* data, size_t length) override;

private:
    struct connection {
        connection(int socket, uint64_t now_ms) : fd(socket), accepted_ms(now_ms), outbox(socket) {}
        const int fd;
        const uint64_t accepted_ms;
        bool is_page = false;           // sent a page message; page-server thread only
        lumo_page_assembler assembler;  // page-server thread only
        lumo_page_outbox outbox;
    };

    void accept_one();
    // Serves one polled connection; false when it must be closed.
    bool serve(connection& client, short revents, uint64_t now_ms);
    // Reads once; false when the connection must be closed.
    bool read_from(connection& client);
    void close_connection(size_t index);
    std::shared_ptr<connection> find(int fd) const;

    lumo_page_events& events_;
    const uint32_t idle_limit_ms_;
    int listen_fd_ = -1;
    lumo_event wake_;  // set when a writer left the first waiting bytes or broke an outbox
    uint16_t port_ = 0;
    // Guards clients_ against the other threads (writers, connection_count). The page-server
    // thread alone changes clients_, under this lock, and reads it without.
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<connection>> clients_;
    std::vector<uint8_t> read_buffer_;  // one read of at most 2048 bytes per connection
    std::vector<pollfd> polled_;        // the wake-up, the listening socket, the connections
};
