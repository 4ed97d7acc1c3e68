// Socket helpers of the service: TCP server and client sockets with time-outs, whole writes and
// reads. Errors are printed to standard output with the socket call's name and errno.
// Every call is safe from any thread on distinct sockets. Writes never raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>

// Loopback address: the page server and the launcher connection never leave the machine.
constexpr const char* LUMO_LOOPBACK = "127.0.0.1";

// Opens a listening TCP socket on ip:port (SO_REUSEADDR, backlog given); port 0 picks a free
// port. Returns the socket or -1.
int lumo_tcp_listen(const char* ip, uint16_t port, int backlog);
// The local port of a bound socket, 0 on error.
uint16_t lumo_local_port(int socket_fd);

// Connects to host:port. A host that is not dotted text starting with '1' is resolved by name.
// The time-outs (ms) apply to the connect and to later sends and receives. Returns the socket or
// -1. print_errors false keeps a failed connect quiet (a caller retrying many times a second).
int lumo_tcp_connect(const char* host, uint16_t port, int send_timeout_ms, int recv_timeout_ms,
                     bool print_errors = true);

// Send and receive time-outs in milliseconds.
void lumo_set_timeouts(int socket_fd, int send_timeout_ms, int recv_timeout_ms);
// Send and receive buffer sizes in bytes.
void lumo_set_buffers(int socket_fd, int bytes);

// Writes all bytes (looping over partial writes). 0, or -1 on error or time-out.
int lumo_send_all(int socket_fd, const void* data, size_t length);
// Reads exactly length bytes. 1 when done, 0 when the peer closed first, -1 on error or time-out
// (errno EAGAIN/EWOULDBLOCK for a time-out with nothing read).
int lumo_recv_all(int socket_fd, void* data, size_t length);

// Closes a socket; -1 is ignored.
void lumo_close_socket(int socket_fd);
