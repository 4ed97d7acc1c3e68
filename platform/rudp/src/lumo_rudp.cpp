/*
 * Implements the reliable-UDP kit on SRT. Every socket is non-blocking and sits in one SRT epoll
 * set, together with an eventfd that other threads write to wake the event thread. Connect and
 * Listen create sockets and record each one in sockets_ with a role. The rudp-event thread turns
 * connected sockets into streams, accepts from listeners and reads whole messages, and it calls
 * the sink outside the mutex. Closing a stream closes its socket at once but leaves freeing the
 * SrtStream to the event thread; failed connects are queued the same way and handed over through
 * the wake.
 */
#include "lumo_rudp.h"

#include <arpa/inet.h>
#include <srt/srt.h>
#include <sys/eventfd.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_log.h"
#include "lumo_thread.h"

namespace {

constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
constexpr int kConnectTimeoutMs = 3000;
// Largest message a single srt_recvmsg in read_stream can take in.
constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;
// One wait returns at most this many read-ready sockets and this many write-ready sockets.
constexpr int kMaxEventsPerWait = 64;

std::string address_text(const sockaddr_in& address) {
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(address.sin_port));
}

// Returns false when ip is not dotted IPv4 text. The port is cut to 16 bits, so 70000 becomes
// 4464.
bool make_address(const char* ip, int port, sockaddr_in& address) {
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, ip, &address.sin_addr) == 1;
}

// A stream to a server on this machine binds to loopback, so that it is not reachable from the
// network; any other stream lets the system choose (all addresses). True when bound or not needed.
bool bind_like_target(SRTSOCKET sock, const sockaddr_in& target) {
    constexpr uint32_t kLoopbackNet = 0x7F000000;
    constexpr uint32_t kLoopbackMask = 0xFF000000;
    if ((ntohl(target.sin_addr.s_addr) & kLoopbackMask) != kLoopbackNet)
        return true;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port stays 0, so the system picks the local port.
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return srt_bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != SRT_ERROR;
}

// Options every socket of the kit gets before it connects or listens.
void set_stream_options(SRTSOCKET sock) {
    // File type plus the message API give whole-message delivery. Both buffers get 4 MB and
    // connects get 3 s. Reads and sends never block, which the event thread's read loop depends
    // on.
    const SRT_TRANSTYPE file_mode = SRTT_FILE;
    const bool yes = true;
    const bool no = false;
    const int buffer = kSocketBufferBytes;
    const int timeout = kConnectTimeoutMs;
    srt_setsockflag(sock, SRTO_TRANSTYPE, &file_mode, sizeof file_mode);
    srt_setsockflag(sock, SRTO_MESSAGEAPI, &yes, sizeof yes);
    srt_setsockflag(sock, SRTO_SNDBUF, &buffer, sizeof buffer);
    srt_setsockflag(sock, SRTO_RCVBUF, &buffer, sizeof buffer);
    srt_setsockflag(sock, SRTO_CONNTIMEO, &timeout, sizeof timeout);
    srt_setsockflag(sock, SRTO_RCVSYN, &no, sizeof no);
    srt_setsockflag(sock, SRTO_SNDSYN, &no, sizeof no);
}

class SrtKit;

class SrtStream : public IUdxTcp {
public:
    SrtStream(SrtKit& kit, SRTSOCKET sock, std::string peer)
        : kit_(kit), sock_(sock), peer_(std::move(peer)) {}
    ~SrtStream() override = default;

    void Close() override;
    void SetBuffer(int bytes) override { buffer_bytes_ = bytes; }
    // Keeps sends non-blocking, so SendMsg returns 0 at once when the send buffer is full.
    void SetupStream() override {
        const bool no = false;
        srt_setsockflag(sock_, SRTO_SNDSYN, &no, sizeof no);
    }
    int SendMsg(const uint8_t* data, int length) override {
        // Closed, broken or empty requests are refused before any call reaches the socket that
        // Close has already closed.
        if (closed_ || broken_ || data == nullptr || length <= 0)
            return 0;
        return srt_sendmsg2(sock_, reinterpret_cast<const char*>(data), length, nullptr) ==
                       SRT_ERROR
                   ? 0
                   : 1;
    }
    int Id() const override { return static_cast<int>(sock_); }
    const char* PeerAddress() const override { return peer_.c_str(); }

    SRTSOCKET sock() const { return sock_; }
    bool closed() const { return closed_; }
    // Marks the stream broken once; true the first time.
    bool mark_broken() { return !broken_.exchange(true); }

private:
    SrtKit& kit_;
    const SRTSOCKET sock_;
    const std::string peer_;
    // Set by Close and read by the event thread in read_stream, hence atomic.
    std::atomic<bool> closed_{false};
    std::atomic<bool> broken_{false};
    int buffer_bytes_ = 0;
    friend class SrtKit;
};

class SrtKit : public IUdxKit, public _lumo_thread_base {
public:
    // The library counts its users: the last cleanup stops its threads and frees its sockets.
    SrtKit() {
        srt_startup();
        // Only critical library messages reach the log.
        srt_setloglevel(LOG_CRIT);
    }
    ~SrtKit() override {
        Release();
        srt_cleanup();
    }

    int Init(int, int) override;
    void SetSink(IUdxTcpSink* sink) override {
        std::lock_guard<std::mutex> guard(mutex_);
        sink_ = sink;
    }
    int Connect(const char* ip, int port, int, int, int, int, int, int, int, int, int) override;
    int Listen(const char* ip, int port) override;
    void Release() override;

    int run() override;
    void close_stream(SrtStream* stream);

private:
    enum class Role { kConnecting, kStream, kListener };
    struct Entry {
        Role role;
        SrtStream* stream;  // kStream only
        std::string peer;
    };

    // Adds 1 to the eventfd counter, which makes it readable in the event thread's epoll wait.
    void wake() {
        const uint64_t one = 1;
        if (write(wake_fd_, &one, sizeof one) < 0)
            debug_info("rudp: cannot wake the event thread");
    }
    void handle_wake();
    void handle_socket(SRTSOCKET sock);
    void finish_connect(SRTSOCKET sock, Entry& entry);
    void accept_streams(SRTSOCKET listener);
    void read_stream(SrtStream* stream);
    void report_broken(SrtStream* stream);
    IUdxTcpSink* sink() {
        std::lock_guard<std::mutex> guard(mutex_);
        return sink_;
    }

    std::mutex mutex_;
    IUdxTcpSink* sink_ = nullptr;
    int eid_ = -1;
    int wake_fd_ = -1;
    std::atomic<bool> running_{false};
    lumo_thread_base thread_;
    std::map<SRTSOCKET, Entry> sockets_;      // guarded by mutex_
    std::vector<int> failed_connects_;        // errors to report, guarded by mutex_
    std::vector<SrtStream*> closed_streams_;  // to free on the event thread, guarded by mutex_
    std::vector<char> receive_buffer_;
};

void SrtStream::Close() {
    // The exchange makes a second Close return at once, so close_stream runs once per stream.
    if (closed_.exchange(true))
        return;
    kit_.close_stream(this);
}

int SrtKit::Init(int, int) {
    // A second Init while running succeeds and does nothing.
    if (running_)
        return 0;
    eid_ = srt_epoll_create();
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int in = SRT_EPOLL_IN;
    // The eventfd is added as a system socket, so a wake shows up in the system list of
    // srt_epoll_wait.
    if (eid_ < 0 || wake_fd_ < 0 || srt_epoll_add_ssock(eid_, wake_fd_, &in) != 0) {
        debug_info("rudp: cannot create the event loop");
        return -1;
    }
    // Lets the wait run while the set holds no SRT socket, only the eventfd.
    srt_epoll_set(eid_, SRT_EPOLL_ENABLE_EMPTY);
    receive_buffer_.resize(kReceiveBufferBytes);
    running_ = true;
    if (thread_.start(this, "rudp-event") != 0) {
        running_ = false;
        return -1;
    }
    return 0;
}

int SrtKit::Connect(const char* ip, int port, int, int, int, int, int, int, int, int, int) {
    sockaddr_in address;
    if (!running_ || ip == nullptr || !make_address(ip, port, address))
        return -1;
    const SRTSOCKET sock = srt_create_socket();
    if (sock == SRT_INVALID_SOCK)
        return -1;
    set_stream_options(sock);
    if (!bind_like_target(sock, address)) {
        debug_info("rudp: cannot bind to loopback: %s", srt_getlasterror_str());
        srt_close(sock);
        return -1;
    }
    const int events = SRT_EPOLL_OUT | SRT_EPOLL_ERR;
    // Held across connect and registration, since both failed_connects_ and sockets_ need it.
    std::lock_guard<std::mutex> guard(mutex_);
    if (srt_connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == SRT_ERROR) {
        // Reported like any other failed connect, from the event thread.
        failed_connects_.push_back(srt_getlasterror(nullptr));
        srt_close(sock);
        wake();
        return 0;
    }
    // The peer text is stored now, because the SrtStream is created only once the connect
    // finishes.
    sockets_[sock] = Entry{Role::kConnecting, nullptr, address_text(address)};
    // Write-ready means the connect finished and an error means it failed; finish_connect tells
    // the two apart by the socket state.
    srt_epoll_add_usock(eid_, sock, &events);
    return 0;
}

int SrtKit::Listen(const char* ip, int port) {
    sockaddr_in address;
    if (!running_ || ip == nullptr || !make_address(ip, port, address))
        return -1;
    const SRTSOCKET sock = srt_create_socket();
    if (sock == SRT_INVALID_SOCK)
        return -1;
    set_stream_options(sock);
    if (srt_bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == SRT_ERROR ||
        srt_listen(sock, 16) == SRT_ERROR) {
        debug_info("rudp: cannot listen on %s:%d: %s", ip, port, srt_getlasterror_str());
        srt_close(sock);
        return -1;
    }
    sockaddr_in bound{};
    int bound_len = sizeof bound;
    // Reading back the bound address means a requested port of 0 returns the port the system
    // chose.
    srt_getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &bound_len);
    const int events = SRT_EPOLL_IN | SRT_EPOLL_ERR;
    std::lock_guard<std::mutex> guard(mutex_);
    sockets_[sock] = Entry{Role::kListener, nullptr, address_text(bound)};
    srt_epoll_add_usock(eid_, sock, &events);
    return ntohs(bound.sin_port);
}

void SrtKit::close_stream(SrtStream* stream) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Removed from epoll and sockets_ before closing, so handle_socket finds no entry for it. The
    // object is deleted later in handle_wake, because the event thread may still hold this pointer
    // from an earlier lookup.
    srt_epoll_remove_usock(eid_, stream->sock());
    sockets_.erase(stream->sock());
    srt_close(stream->sock());
    closed_streams_.push_back(stream);
    wake();
}

void SrtKit::Release() {
    // Only the first call does the work; the destructor's call then returns at once.
    if (!running_.exchange(false))
        return;
    // The epoll wait has no time limit (-1), so the wake is needed for the loop to see running_
    // false before the join.
    wake();
    thread_.stop();
    std::lock_guard<std::mutex> guard(mutex_);
    // These streams were never closed by their users. Entries for connecting sockets and listeners
    // hold a null stream, which delete ignores.
    for (auto& [sock, entry] : sockets_) {
        srt_close(sock);
        delete entry.stream;
    }
    sockets_.clear();
    for (SrtStream* stream : closed_streams_)
        delete stream;
    closed_streams_.clear();
    srt_epoll_release(eid_);
    close(wake_fd_);
    eid_ = wake_fd_ = -1;
    sink_ = nullptr;
}

int SrtKit::run() {
    SRTSOCKET ready_read[kMaxEventsPerWait], ready_write[kMaxEventsPerWait];
    SYSSOCKET ready_system[1];
    while (running_) {
        // The counts go in as capacities and come out as the number ready, so they are reset every
        // round.
        int read_count = kMaxEventsPerWait, write_count = kMaxEventsPerWait, system_count = 1;
        const int n = srt_epoll_wait(eid_, ready_read, &read_count, ready_write, &write_count, -1,
                                     ready_system, &system_count, nullptr, nullptr);
        if (!running_)
            break;
        if (n < 0)
            continue;
        // The eventfd is the only system socket, so any system entry means a wake.
        if (system_count > 0)
            handle_wake();
        for (int i = 0; i < read_count; ++i)
            handle_socket(ready_read[i]);
        // Connecting sockets signal on write-ready, so both lists go through handle_socket.
        for (int i = 0; i < write_count; ++i)
            handle_socket(ready_write[i]);
    }
    return 0;
}

void SrtKit::handle_wake() {
    uint64_t value;
    // Drains the counter. The fd is non-blocking, so the loop ends when a read finds nothing left.
    while (read(wake_fd_, &value, sizeof value) > 0) {
    }
    std::vector<int> failed;
    std::vector<SrtStream*> closed;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Swapped out under the lock, so the deletes and sink calls run without it and callbacks
        // can call back into the kit.
        failed.swap(failed_connects_);
        closed.swap(closed_streams_);
    }
    for (SrtStream* stream : closed)
        delete stream;
    IUdxTcpSink* target = sink();
    for (int error : failed) {
        if (target != nullptr)
            target->OnStreamConnect(nullptr, error != 0 ? error : -1);
    }
}

void SrtKit::handle_socket(SRTSOCKET sock) {
    // The entry is copied under the lock, and the handlers then run without holding it.
    Entry entry;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = sockets_.find(sock);
        if (it == sockets_.end())
            return;
        entry = it->second;
    }
    switch (entry.role) {
        case Role::kConnecting:
            finish_connect(sock, entry);
            break;
        case Role::kListener:
            accept_streams(sock);
            break;
        case Role::kStream:
            read_stream(entry.stream);
            break;
    }
}

void SrtKit::finish_connect(SRTSOCKET sock, Entry& entry) {
    const SRT_SOCKSTATUS state = srt_getsockstate(sock);
    // Still connecting: nothing to do until the next event.
    if (state == SRTS_CONNECTING)
        return;
    SrtStream* stream = nullptr;
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (state == SRTS_CONNECTED) {
            stream = new SrtStream(*this, sock, entry.peer);
            // The same socket now becomes a stream, and its epoll events switch from write-ready
            // to read-ready.
            sockets_[sock] = Entry{Role::kStream, stream, entry.peer};
            const int events = SRT_EPOLL_IN | SRT_EPOLL_ERR;
            srt_epoll_update_usock(eid_, sock, &events);
        } else {
            // Uses the reject reason, or -1 when it is 0, so the sink always sees a nonzero error.
            error = srt_getrejectreason(sock);
            if (error == 0)
                error = -1;
            srt_epoll_remove_usock(eid_, sock);
            sockets_.erase(sock);
            srt_close(sock);
        }
    }
    if (IUdxTcpSink* target = sink())
        target->OnStreamConnect(stream, error);
}

void SrtKit::accept_streams(SRTSOCKET listener) {
    // The listener is non-blocking, so accepting stops when srt_accept finds nothing pending.
    for (;;) {
        sockaddr_in peer{};
        int peer_len = sizeof peer;
        const SRTSOCKET sock = srt_accept(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len);
        if (sock == SRT_INVALID_SOCK)
            return;
        const bool no = false;
        // Accepted sockets are given non-blocking reads and sends here, which read_stream's loop
        // and SendMsg need.
        srt_setsockflag(sock, SRTO_RCVSYN, &no, sizeof no);
        srt_setsockflag(sock, SRTO_SNDSYN, &no, sizeof no);
        SrtStream* stream = new SrtStream(*this, sock, address_text(peer));
        {
            std::lock_guard<std::mutex> guard(mutex_);
            sockets_[sock] = Entry{Role::kStream, stream, stream->PeerAddress()};
            const int events = SRT_EPOLL_IN | SRT_EPOLL_ERR;
            srt_epoll_add_usock(eid_, sock, &events);
        }
        // Reported after registration and outside the lock, so the sink may send on the stream or
        // close it at once.
        if (IUdxTcpSink* target = sink())
            target->OnStreamConnect(stream, 0);
    }
}

void SrtKit::read_stream(SrtStream* stream) {
    for (;;) {
        // Stops as soon as the sink has closed the stream, including from inside OnStreamRead.
        if (stream->closed())
            return;
        const int n = srt_recvmsg(stream->sock(), receive_buffer_.data(),
                                  static_cast<int>(receive_buffer_.size()));
        if (n > 0) {
            if (IUdxTcpSink* target = sink()) {
                target->OnStreamRead(stream,
                                     reinterpret_cast<const uint8_t*>(receive_buffer_.data()), n);
            }
            // Keeps reading until no message is left, so one readiness event delivers every queued
            // message.
            continue;
        }
        // No message waiting right now. Any other error, or a result of 0, is treated as a broken
        // stream.
        if (n == SRT_ERROR && srt_getlasterror(nullptr) == SRT_EASYNCRCV)
            return;
        report_broken(stream);
        return;
    }
}

void SrtKit::report_broken(SrtStream* stream) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Taken out of epoll so a broken socket stops waking the loop; its entry stays in sockets_
        // until the user closes the stream.
        srt_epoll_remove_usock(eid_, stream->sock());
    }
    // Several events for one broken stream lead to only one OnStreamBroken.
    if (!stream->mark_broken())
        return;
    if (IUdxTcpSink* target = sink())
        target->OnStreamBroken(stream);
}

}  // namespace

IUdxKit* lumorudp_create() {
    return new SrtKit;
}
