/*
 * Runs the loopback page server on one polling thread: it accepts connections, reads and assembles
 * page messages, flushes outboxes and closes connections that broke or never sent a page message
 * in time. Other threads write through page_write, which finds a connection under lock_ and hands
 * the bytes to its outbox. If bytes start to wait, or the outbox breaks, it signals wake_ so that
 * poll returns and the next poll_step watches for POLLOUT or closes the connection. The list in
 * clients_ holds shared pointers, so a connection found by a writer stays alive even if the poll
 * thread removes it.
 */
#include "lumo_page_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include "lumo_clock.h"
#include "lumo_log.h"
#include "lumo_network.h"

namespace {

constexpr int LISTEN_BACKLOG = 128;
constexpr int PAGE_SOCKET_BUFFER_BYTES = 16384;
// The receive buffer holds at least one loopback segment (up to 64 KiB): a smaller one makes the
// kernel drop what a page sends in one go, and the page's retransmissions back off for seconds.
constexpr int PAGE_RECEIVE_BUFFER_BYTES = 256 * 1024;
constexpr size_t READ_BYTES = 2048;
// Polled entries in front of the connections: the wake-up and the listening socket.
constexpr size_t FIRST_CLIENT = 2;

}  // namespace

lumo_page_server::lumo_page_server(lumo_page_events& events, uint32_t idle_limit_ms)
    : events_(events), idle_limit_ms_(idle_limit_ms), read_buffer_(READ_BYTES) {
    // Reserved up front so the per-step push_backs into polled_ do not allocate.
    polled_.reserve(LUMO_PAGE_MAX_POLLED + 1);
}

lumo_page_server::~lumo_page_server() {
    close_all();
}

int lumo_page_server::open(uint16_t port) {
    listen_fd_ = lumo_tcp_listen(LUMO_LOOPBACK, port, LISTEN_BACKLOG);
    // A wake-up handle that failed to open also fails open, since poll_step polls it first.
    if (listen_fd_ < 0 || wake_.handle() < 0) {
        debug_info("lumo_flash create_server error, port is %u", port);
        return -1;
    }
    // Read back from the socket, so listening on port 0 still records the port the system chose.
    port_ = lumo_local_port(listen_fd_);
    return 0;
}

void lumo_page_server::poll_step(int timeout_ms) {
    if (listen_fd_ < 0)
        return;
    polled_.clear();
    polled_.push_back({wake_.handle(), POLLIN, 0});
    polled_.push_back({listen_fd_, POLLIN, 0});
    for (const auto& client : clients_) {
        // POLLOUT is asked for only while bytes wait; a socket that is writable but has nothing to
        // send would otherwise make poll return at once every time.
        const short waiting = client->outbox.has_waiting() ? POLLOUT : 0;
        polled_.push_back({client->fd, static_cast<short>(POLLIN | waiting), 0});
    }

    const int ready = poll(polled_.data(), polled_.size(), timeout_ms);
    if (ready < 0) {
        if (errno != EINTR)
            printf("Error select on socket.\n");
        return;
    }
    if (polled_[0].revents & POLLIN)
        wake_.wait(0);

    // Clients first, in list order, so that accepting cannot shift the indexes polled above.
    const uint64_t now_ms = lumo_time_ms64();
    size_t index = 0;
    for (size_t polled_index = FIRST_CLIENT; polled_index < polled_.size(); ++polled_index) {
        // index advances only when the connection is kept. close_connection erases that entry, so
        // the next connection moves into the same index while polled_index moves on, and the two
        // stay aligned.
        if (serve(*clients_[index], polled_[polled_index].revents, now_ms)) {
            ++index;
        } else {
            close_connection(index);
        }
    }
    // Accepting comes after the client loop, so the new connection is not polled until the next
    // step.
    if (polled_[1].revents & POLLIN)
        accept_one();
}

bool lumo_page_server::serve(connection& client, short revents, uint64_t now_ms) {
    // A connection broken by another thread's write is closed here, on the poll thread that owns
    // the socket.
    if (client.outbox.broken())
        return false;
    if ((revents & POLLOUT) && !client.outbox.flush())
        return false;
    // Errors and hang-ups are handled as reads, so recv reports the closed or failed state.
    const bool readable = (revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    if (readable && !read_from(client))
        return false;
    // Connections that have not yet sent a message accepted as a page message are closed after
    // idle_limit_ms_ from accept; once is_page is set, the limit no longer applies.
    if (!client.is_page && now_ms - client.accepted_ms >= idle_limit_ms_) {
        debug_info("page connection %d closed: no page message within %u ms", client.fd,
                   idle_limit_ms_);
        return false;
    }
    return true;
}

void lumo_page_server::accept_one() {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // The connection is accepted and closed rather than left in the backlog, so poll does not keep
    // reporting the listener as readable.
    if (clients_.size() + 1 >= LUMO_PAGE_MAX_POLLED) {
        debug_info("page connection refused: %zu connections open", clients_.size());
        lumo_close_socket(fd);
        return;
    }
    lumo_set_buffers(fd, PAGE_SOCKET_BUFFER_BYTES);
    // Overrides only the receive size set just above, leaving the 16 KiB send buffer.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &PAGE_RECEIVE_BUFFER_BYTES,
               sizeof PAGE_RECEIVE_BUFFER_BYTES);
    auto client = std::make_shared<connection>(fd, lumo_time_ms64());
    // Other threads reach clients_ only through find() and connection_count(), which take lock_,
    // so changes to the list take it too.
    std::lock_guard<std::mutex> guard(lock_);
    clients_.push_back(std::move(client));
}

bool lumo_page_server::read_from(connection& client) {
    const ssize_t got = recv(client.fd, read_buffer_.data(), read_buffer_.size(), MSG_DONTWAIT);
    // No data yet, or an interrupt, keeps the connection; 0 means the peer closed, and any other
    // error drops it.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    if (got <= 0)
        return false;
    const auto* bytes = read_buffer_.data();
    // A first chunk starting with '<' while the assembler reports empty is answered with the
    // policy text; the rest of that chunk is not parsed.
    if (bytes[0] == '<' && client.assembler.empty()) {
        const auto* policy = reinterpret_cast<const uint8_t*>(LUMO_POLICY_TEXT);
        return client.outbox.write(policy, LUMO_POLICY_BYTES) !=
               lumo_page_outbox::write_result::refused;
    }
    const bool sane = client.assembler.feed(
        bytes, static_cast<size_t>(got), [&](const MsgHead& head, const uint8_t* payload) {
            // Marking is_page lifts the idle limit in serve().
            if (events_.on_page_message(client.fd, head, payload)) {
                client.is_page = true;
            }
        });
    if (!sane)
        debug_info("page connection %d sent a message longer than %zu bytes", client.fd,
                   LUMO_PAGE_REQUEST_MAX_PAYLOAD);
    return sane;
}

void lumo_page_server::close_connection(size_t index) {
    // The copy keeps the connection alive past the erase, and for any thread still holding it from
    // find().
    const std::shared_ptr<connection> client = clients_[index];
    events_.on_page_closed(client->fd);
    // Closing the outbox before the socket makes later page_write calls through a held pointer
    // refused instead of sending to a closed descriptor.
    client->outbox.close();
    lumo_close_socket(client->fd);
    std::lock_guard<std::mutex> guard(lock_);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
}

void lumo_page_server::close_all() {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& client : clients_) {
        client->outbox.close();
        lumo_close_socket(client->fd);
    }
    clients_.clear();
    lumo_close_socket(listen_fd_);
    listen_fd_ = -1;
    port_ = 0;
}

size_t lumo_page_server::connection_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return clients_.size();
}

int lumo_page_server::page_write(int connection, const uint8_t* data, size_t length) {
    const auto client = find(connection);
    if (!client)
        return -1;
    switch (client->outbox.write(data, length)) {
        case lumo_page_outbox::write_result::sent:
        case lumo_page_outbox::write_result::queued:
            return 0;
        case lumo_page_outbox::write_result::waiting:
            // Wakes poll so the next step polls this connection for POLLOUT and starts flushing.
            wake_.set();
            return 0;
        case lumo_page_outbox::write_result::refused:
            // Wakes poll so serve() sees the broken outbox and closes the connection promptly.
            wake_.set();
            return -1;
    }
    return -1;
}

// Returns a shared pointer, so the caller can use the connection after lock_ is released even if
// the poll thread removes it meanwhile.
std::shared_ptr<lumo_page_server::connection> lumo_page_server::find(int fd) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& client : clients_) {
        if (client->fd == fd)
            return client;
    }
    return nullptr;
}
