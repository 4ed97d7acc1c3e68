#include "lumo_page_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include "lumo_log.h"
#include "lumo_network.h"

namespace {

constexpr int LISTEN_BACKLOG = 128;
constexpr int PAGE_IO_TIMEOUT_MS = 3000;
constexpr int PAGE_SOCKET_BUFFER_BYTES = 16384;
constexpr size_t READ_BYTES = 2048;

}  // namespace

lumo_page_server::lumo_page_server(lumo_page_events& events)
    : events_(events), read_buffer_(READ_BYTES) {
    polled_.reserve(LUMO_PAGE_MAX_POLLED);
}

lumo_page_server::~lumo_page_server() {
    close_all();
}

int lumo_page_server::open(uint16_t port) {
    listen_fd_ = lumo_tcp_listen(LUMO_LOOPBACK, port, LISTEN_BACKLOG);
    if (listen_fd_ < 0) {
        debug_info("lumo_flash create_server error, port is %u", port);
        return -1;
    }
    port_ = lumo_local_port(listen_fd_);
    return 0;
}

void lumo_page_server::poll_step(int timeout_ms) {
    if (listen_fd_ < 0)
        return;
    std::vector<pollfd> polled;
    polled.reserve(LUMO_PAGE_MAX_POLLED);
    polled.push_back({listen_fd_, POLLIN, 0});
    for (const auto& client : clients_)
        polled.push_back({client->fd, POLLIN, 0});

    const int ready = poll(polled.data(), polled.size(), timeout_ms);
    if (ready < 0) {
        if (errno != EINTR)
            printf("Error select on socket.\n");
        return;
    }
    if (ready == 0)
        return;

    // Clients first, in list order, so that accepting cannot shift the indexes polled above.
    size_t index = 0;
    for (size_t polled_index = 1; polled_index < polled.size(); ++polled_index) {
        const bool readable = (polled[polled_index].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        if (readable && !read_from(*clients_[index])) {
            close_connection(index);
        } else {
            ++index;
        }
    }
    if (polled[0].revents & POLLIN)
        accept_one();
}

void lumo_page_server::accept_one() {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (clients_.size() + 1 >= LUMO_PAGE_MAX_POLLED) {
        debug_info("page connection refused: %zu connections open", clients_.size());
        lumo_close_socket(fd);
        return;
    }
    lumo_set_timeouts(fd, PAGE_IO_TIMEOUT_MS, PAGE_IO_TIMEOUT_MS);
    lumo_set_buffers(fd, PAGE_SOCKET_BUFFER_BYTES);
    std::lock_guard<std::mutex> guard(lock_);
    clients_.push_back(std::make_unique<connection>(connection{fd, {}}));
}

bool lumo_page_server::read_from(connection& client) {
    const ssize_t got = recv(client.fd, read_buffer_.data(), read_buffer_.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    if (got <= 0)
        return false;
    const auto* bytes = read_buffer_.data();
    if (bytes[0] == '<' && client.assembler.empty()) {
        lumo_send_all(client.fd, LUMO_POLICY_TEXT, LUMO_POLICY_BYTES);
        return true;
    }
    const int fd = client.fd;
    const bool sane = client.assembler.feed(bytes, static_cast<size_t>(got),
                                            [&](const MsgHead& head, const uint8_t* payload) {
                                                events_.on_page_message(fd, head, payload);
                                            });
    if (!sane)
        debug_info("page connection %d sent a message longer than %zu bytes", fd,
                   LUMO_PAGE_REQUEST_MAX_PAYLOAD);
    return sane;
}

void lumo_page_server::close_connection(size_t index) {
    const int fd = clients_[index]->fd;
    events_.on_page_closed(fd);
    lumo_close_socket(fd);
    std::lock_guard<std::mutex> guard(lock_);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
}

void lumo_page_server::close_all() {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& client : clients_)
        lumo_close_socket(client->fd);
    clients_.clear();
    lumo_close_socket(listen_fd_);
    listen_fd_ = -1;
    port_ = 0;
}

size_t lumo_page_server::connection_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return clients_.size();
}
