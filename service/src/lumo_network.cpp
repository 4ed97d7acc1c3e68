/*
 * Thin wrappers over POSIX IPv4 TCP sockets: a listening socket, a client connect with a bounded
 * wait, socket timeouts and buffer sizes, and send and receive loops that carry a whole buffer.
 * All sockets are created with SOCK_CLOEXEC, so started programs do not inherit them. Failures are
 * reported by return values: -1 from the socket creators, and a -1/0/1 scheme from lumo_recv_all
 * that tells an error apart from an orderly close.
 */
#include "lumo_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

timeval timeval_of(int ms) {
    timeval tv{};
    // Splits milliseconds into seconds and microseconds: 1500 ms gives 1 s and 500000 us.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

bool resolve(const char* host, in_addr& address) {
    // A host starting with '1' is parsed only as a dotted numeric address, with no name lookup;
    // other hosts go through getaddrinfo, limited to IPv4 stream addresses.
    if (host[0] == '1')
        return inet_pton(AF_INET, host, &address) == 1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        printf("Error at gethostbyname(): %d\n", rc);
        return false;
    }
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    // The address is copied out before freeaddrinfo releases the list it points into.
    freeaddrinfo(found);
    return true;
}

// Connects a non-blocking socket and waits at most timeout_ms for the result.
bool connect_within(int fd, const sockaddr_in& target, int timeout_ms) {
    const int flags = fcntl(fd, F_GETFL, 0);
    // Non-blocking only for the connect, so the wait can be bounded by poll instead of the
    // system's own connect timeout.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    // A connect that fails at once with another errno keeps that errno and rc, and the function
    // reports failure.
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        rc = -1;
        if (poll(&waiting, 1, timeout_ms) == 1) {
            int error = 0;
            socklen_t error_len = sizeof error;
            // A writable socket only means the connect finished; SO_ERROR tells whether it
            // succeeded, and its value is put in errno for the caller's message.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_len);
            errno = error;
            rc = error == 0 ? 0 : -1;
        } else {
            errno = ETIMEDOUT;
        }
    }
    // The original flags come back on both paths, so the socket is blocking again and the
    // SO_SNDTIMEO/SO_RCVTIMEO timeouts govern later sends and receives.
    fcntl(fd, F_SETFL, flags);
    return rc == 0;
}

}  // namespace

int lumo_tcp_listen(const char* ip, uint16_t port, int backlog) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        printf("Error at socket(): %d\n", errno);
        return -1;
    }
    const int on = 1;
    // SO_REUSEADDR lets the port be bound again while connections from an earlier run linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        printf("Error at bind(): %d\n", errno);
        close(fd);
        return -1;
    }
    if (listen(fd, backlog) != 0) {
        printf("Error at listen(): %d\n", errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Reports the port the system actually bound, which matters when the listen call asked for port 0;
// 0 on failure.
uint16_t lumo_local_port(int socket_fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int lumo_tcp_connect(const char* host, uint16_t port, int send_timeout_ms, int recv_timeout_ms,
                     bool print_errors) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (!resolve(host, target.sin_addr))
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        printf("Error at socket(): %d\n", errno);
        return -1;
    }
    if (!connect_within(fd, target, send_timeout_ms)) {
        if (print_errors)
            printf("Error at connect(): %d\n", errno);
        close(fd);
        return -1;
    }
    // Send and receive timeouts are set only after the connect succeeds; the connect wait itself
    // uses send_timeout_ms.
    lumo_set_timeouts(fd, send_timeout_ms, recv_timeout_ms);
    return fd;
}

void lumo_set_timeouts(int socket_fd, int send_timeout_ms, int recv_timeout_ms) {
    const timeval send_tv = timeval_of(send_timeout_ms);
    const timeval recv_tv = timeval_of(recv_timeout_ms);
    setsockopt(socket_fd, SOL_SOCKET, SO_SNDTIMEO, &send_tv, sizeof send_tv);
    setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &recv_tv, sizeof recv_tv);
}

void lumo_set_buffers(int socket_fd, int bytes) {
    setsockopt(socket_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    setsockopt(socket_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int lumo_send_all(int socket_fd, const void* data, size_t length) {
    const auto* at = static_cast<const uint8_t*>(data);
    while (length > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error rather than raise
        // SIGPIPE; a send returning 0 also counts as failure.
        const ssize_t sent = send(socket_fd, at, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return -1;
        at += sent;
        length -= static_cast<size_t>(sent);
    }
    return 0;
}

// Returns 1 when all length bytes arrived, 0 when the peer closed first, and -1 on error,
// including a receive timeout set by lumo_set_timeouts; a zero length returns 1 at once.
int lumo_recv_all(int socket_fd, void* data, size_t length) {
    auto* at = static_cast<uint8_t*>(data);
    while (length > 0) {
        const ssize_t got = recv(socket_fd, at, length, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return 0;
        if (got < 0)
            return -1;
        at += got;
        length -= static_cast<size_t>(got);
    }
    return 1;
}

void lumo_close_socket(int socket_fd) {
    if (socket_fd >= 0)
        close(socket_fd);
}
