/*
 * Passes small messages between processes of one user through one Unix datagram socket per window
 * name. A message is either a post carrying msg, wparam and lparam, or a copy-data carrying up to
 * LUMO_COPY_DATA_MAX bytes. lumo_msg_window::create claims the name with an exclusive flock on a
 * ".lock" file next to the socket path, binds the socket and starts a thread. run drains incoming
 * datagrams, drops those from another user or cut short, and passes the rest to deliver, which
 * checks the wire_header and calls the matching handler. Senders build a header and go through
 * send_datagram, which connects anew on every call.
 */
#include "lumo_window_msg.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lumo_log.h"
#include "lumo_paths.h"
#include "lumo_platform_util.h"

namespace {

constexpr uint32_t kWireMagic = 0x534D574C;  // "LWMS"
constexpr uint16_t kWireVersion = 1;
constexpr uint16_t kTypePost = 1;
constexpr uint16_t kTypeCopyData = 2;
// How long send_datagram keeps retrying while the receiver's queue is full; when it runs out, the
// call fails with errno still EAGAIN.
constexpr int kSendPatienceMs = 2000;
constexpr int kReceiveBufferBytes = 1 << 20;

// One datagram: this header, then `size` copied bytes (copy-data only).
struct wire_header {
    uint32_t magic;
    uint16_t version;
    uint16_t type;
    uint32_t msg;
    // Payload length in bytes; deliver drops the datagram unless this equals the datagram's length
    // minus the header.
    uint32_t size;
    uint64_t wparam;  // dwData for copy-data
    int64_t lparam;
};

// An empty path, or one that leaves no room for the NUL in the fixed-size sun_path (108 bytes on
// Linux, so at most 107 characters), fails with ENAMETOOLONG.
bool make_address(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Sends one datagram to the window, waiting up to kSendPatienceMs while its queue is full.
int send_datagram(const std::string& window, const wire_header& header, const void* data) {
    sockaddr_un address;
    if (!make_address(lumo_window_socket_path(window), &address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Connecting a datagram socket fixes its destination. It fails when no socket file exists or
    // nobody is bound to it, and both cases reach the caller as ENOENT.
    if (lumo_platform::retry_eintr([&] {
            return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }) != 0) {
        close(fd);
        errno = ENOENT;  // no socket, or nobody reads it: no such window
        return -1;
    }
    iovec parts[2] = {{const_cast<wire_header*>(&header), sizeof header},
                      {const_cast<void*>(data), header.size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = header.size > 0 ? 2 : 1;
    const uint64_t deadline_ms = lumo_platform::monotonic_ms() + kSendPatienceMs;
    int result = -1;
    for (;;) {
        // MSG_DONTWAIT turns a full queue into EAGAIN, so the deadline below bounds the wait.
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE.
        if (sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
            result = 0;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == ECONNREFUSED)
            errno = ENOENT;  // the window went away meanwhile
        if (errno != EAGAIN)
            break;
        // Waits only for the time left: after an EAGAIN 1500 ms in, poll gets at most 500 ms. The
        // loop then retries sendmsg whatever poll reported.
        const uint64_t now_ms = lumo_platform::monotonic_ms();
        if (now_ms >= deadline_ms)
            break;
        pollfd writable{fd, POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(deadline_ms - now_ms));
    }
    // close may overwrite errno, so the send's error is kept for the caller.
    const int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

}  // namespace

// The runtime dir, "lumo-" and the encoded name are joined with no separator added. The result is
// empty when the dir or the name is empty, or when the path would not fit in sun_path.
std::string lumo_window_socket_path(const std::string& name) {
    const std::string dir = lumo_runtime_dir();
    if (dir.empty() || name.empty())
        return std::string();
    const std::string path = dir + "lumo-" + lumo_platform::encode_name(name);
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

// Returns 0 with the receive thread running. Otherwise returns -1 with errno set: EBUSY if already
// created, EADDRINUSE if another holder has the lock.
int lumo_msg_window::create(const std::string& name, message_handler on_message,
                            copy_data_handler on_copy_data) {
    if (is_created()) {
        errno = EBUSY;
        return -1;
    }
    sockaddr_un address;
    const std::string path = lumo_window_socket_path(name);
    if (!make_address(path, &address))
        return -1;
    // The lock file makes the name ours; a socket file without a lock holder is a left-over.
    const std::string lock_path = path + ".lock";
    // O_NOFOLLOW makes the open fail if the lock path is a symbolic link; destroy never removes
    // the lock file, only the socket.
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0)
        return -1;
    // LOCK_NB makes a second creator fail at once instead of waiting. The lock lasts while
    // lock_fd_ is open, so it ends with destroy or with the holding process.
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        close(lock_fd_);
        lock_fd_ = -1;
        errno = EADDRINUSE;
        return -1;
    }
    // Only the lock holder gets here, so any socket file still present is left over from a holder
    // that is gone; left in place, it would make bind fail.
    unlink(path.c_str());
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Each step runs only if the previous one succeeded. SO_PASSCRED makes each datagram carry the
    // sender's credentials for run's user check, and chmod 0600 keeps other users from connecting.
    const bool ready = socket_ >= 0 &&
                       setsockopt(socket_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
                       bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       chmod(path.c_str(), 0600) == 0;
    if (ready) {
        setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes,
                   sizeof kReceiveBufferBytes);
        name_ = name;
        socket_path_ = path;
        on_message_ = std::move(on_message);
        on_copy_data_ = std::move(on_copy_data);
        // Room for one header plus the largest payload; anything longer arrives with MSG_TRUNC and
        // run drops it.
        buffer_.assign(sizeof(wire_header) + LUMO_COPY_DATA_MAX, 0);
        // Set before the thread starts, so its loop does not end at once.
        running_ = true;
        if (thread_.start(this, ("win-" + name).c_str()) == 0)
            return 0;
        errno = EAGAIN;
    }
    // Undoes what succeeded while keeping the errno of the step that failed.
    const int saved = errno;
    running_ = false;
    if (socket_ >= 0)
        close(socket_);
    socket_ = -1;
    if (ready)
        unlink(path.c_str());
    close(lock_fd_);
    lock_fd_ = -1;
    errno = saved;
    return -1;
}

// The socket file goes first, then the thread is woken through wake_ and stopped, and the socket
// and the lock, which holds the name, are closed only after that.
void lumo_msg_window::destroy() {
    if (!is_created())
        return;
    unlink(socket_path_.c_str());  // senders stop finding the window at once
    running_ = false;
    wake_.set();
    thread_.stop();
    close(socket_);
    socket_ = -1;
    close(lock_fd_);  // the name is free again
    lock_fd_ = -1;
    name_.clear();
    socket_path_.clear();
}

// Blocks in poll on the socket and on wake_, then reads without blocking until the queue is empty;
// returns 0 once running_ is false or poll fails with anything but EINTR.
int lumo_msg_window::run() {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    while (running_) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_.handle(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        while (running_) {
            iovec part{buffer_.data(), buffer_.size()};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            // recvmsg shrinks msg_controllen to what it filled, so the header is rebuilt for every
            // datagram.
            message.msg_controllen = sizeof control;
            const ssize_t got = recvmsg(socket_, &message, MSG_DONTWAIT);
            if (got < 0)
                break;  // EAGAIN: queue drained
            const ucred* sender = nullptr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                    sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
                }
            }
            // Dropped when the datagram has no credentials, when the sender's uid differs from
            // this process's effective uid, or when it did not fit in buffer_.
            if (sender == nullptr || sender->uid != geteuid() || (message.msg_flags & MSG_TRUNC)) {
                debug_info("window %s: dropped a message from another user or too long",
                           name_.c_str());
                continue;
            }
            deliver(buffer_.data(), static_cast<size_t>(got), sender->pid);
        }
    }
    return 0;
}

// The header is 32 bytes. A 100-byte copy-data therefore arrives as 132 bytes and passes only if
// header.size is 100. Anything under 32 bytes, a wrong magic or version, an unknown type, or a
// type with an empty handler is ignored.
void lumo_msg_window::deliver(const uint8_t* datagram, size_t size, int sender_pid) {
    wire_header header;
    if (size < sizeof header)
        return;
    // Copied out rather than cast, so no alignment of the buffer is assumed.
    std::memcpy(&header, datagram, sizeof header);
    if (header.magic != kWireMagic || header.version != kWireVersion ||
        header.size != size - sizeof header) {
        return;
    }
    if (header.type == kTypePost && on_message_) {
        on_message_(header.msg, header.wparam, header.lparam);
    } else if (header.type == kTypeCopyData && on_copy_data_) {
        // The payload points into buffer_, which the next recvmsg overwrites, so the handler must
        // copy what it keeps.
        on_copy_data_(header.wparam, datagram + sizeof header, header.size, sender_pid);
    }
}

// True when a socket is bound at the window's path; nothing is sent and the owner's uid is not
// checked.
bool lumo_find_window(const std::string& name) {
    sockaddr_un address;
    if (!make_address(lumo_window_socket_path(name), &address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool found = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return found;
}

int lumo_post_window_message(const std::string& name, uint32_t msg, uint64_t wparam,
                             int64_t lparam) {
    const wire_header header{kWireMagic, kWireVersion, kTypePost, msg, 0, wparam, lparam};
    return send_datagram(name, header, nullptr);
}

int lumo_send_copy_data(const std::string& name, uint64_t dw_data, const void* data, size_t size) {
    // An oversized payload, or a nonzero size with no data, fails with EMSGSIZE before any socket
    // is opened.
    if (size > LUMO_COPY_DATA_MAX || (size > 0 && data == nullptr)) {
        errno = EMSGSIZE;
        return -1;
    }
    // msg is always LUMO_WM_COPYDATA and lparam is 0; dw_data travels in wparam.
    const wire_header header{kWireMagic,
                             kWireVersion,
                             kTypeCopyData,
                             LUMO_WM_COPYDATA,
                             static_cast<uint32_t>(size),
                             dw_data,
                             0};
    return send_datagram(name, header, data);
}
