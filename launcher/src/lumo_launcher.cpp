/*
 * Serves the launcher's loopback port. One loop thread polls the listening socket, a wake handle
 * and the held page and assistant connections, and reads each new connection's 20-byte header
 * inline. A service-up message makes that connection the held assistant. A page request replaces
 * the held page, starts the assistant program when none is held, and hands the page to a waiter
 * thread that answers once the assistant appears or its checks run out. The mutex guards the held
 * connections and the waiters' condition; stop() may come from another thread, and run() joins
 * every waiter before it returns.
 */
#include "lumo_launcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "lumo_launcher_wire.h"
#include "lumo_process.h"

// One accepted connection; the socket closes with the last holder (main loop or waiter).
struct lumo_launcher::connection {
    explicit connection(int socket) : fd(socket) {}
    // Accepted sockets are closed here, so a connection ends when the last shared pointer to it
    // goes, whether that is held by the loop or by a waiter.
    ~connection() { ::close(fd); }
    int fd;
};

namespace {

constexpr int kBacklog = 128;
// Send and receive limit per socket. Headers are read on the loop thread, so a client that sends
// too little holds the loop for at most this long per read before it is dropped.
constexpr int kIoTimeoutMs = 3000;
// Poll time-out, so the loop rechecks running_ at least once a second even when the wake handle is
// not set.
constexpr int kPollMs = 1000;
// One wait step of a page's waiter: live_timeout 1 gives 10 steps, about one second.
constexpr auto kCheckInterval = std::chrono::milliseconds(100);

void set_timeouts(int fd) {
    timeval limit{kIoTimeoutMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Reads exactly size bytes, however they arrive; false on end, error or time-out.
bool read_exact(int fd, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = recv(fd, out + done, size - done, 0);
        // EINTR retries the recv; a zero return (peer closed) or any other error, including the
        // receive time-out, ends the read with false.
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool send_all(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE, so a
        // page that has left cannot end the process.
        const ssize_t n = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// The answer reuses message id 0 with only the status word set; a failed send is ignored, so a
// page that has gone just misses its answer.
void answer_page(int fd, uint32_t status) {
    MsgHead head{};
    head.msg_id = LUMO_LAUNCH_PAGE_REQUEST;
    head.status = status;
    uint8_t bytes[LUMO_LAUNCHER_HEAD_BYTES];
    lumo_launcher_encode_head(head, bytes);
    send_all(fd, bytes, sizeof bytes);
}

}  // namespace

lumo_launcher::lumo_launcher(const lumo_launcher_config& config) : config_(config) {}

lumo_launcher::~lumo_launcher() {
    end_waiters();
    if (listen_fd_ >= 0)
        ::close(listen_fd_);
}

int lumo_launcher::listen() {
    // SOCK_CLOEXEC keeps the listening socket from being inherited by the programs the launcher
    // starts.
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        std::printf("Error at socket(): %d\n", errno);
        return -1;
    }
    const int on = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(config_.port);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::printf("Error at bind(): %d\n", errno);
        return -1;
    }
    if (::listen(listen_fd_, kBacklog) != 0) {
        std::printf("Error at listen(): %d\n", errno);
        return -1;
    }
    // With port 0 the system picks a free port; getsockname reads back the real one for port().
    socklen_t length = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    running_ = true;
    return 0;
}

void lumo_launcher::stop() {
    // running_ ends both the loop and the waiters, and wake_ makes a blocked poll return at once.
    // Notifying under the mutex means a waiter cannot check running_ and then begin waiting after
    // the notice has already gone by.
    running_ = false;
    wake_.set();
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_.notify_all();
}

bool lumo_launcher::assistant_connected() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return assistant_ != nullptr;
}

void lumo_launcher::run() {
    while (running_) {
        // Copies of the held pointers are taken under the mutex, so the polled sockets stay open
        // even if a later step in this pass drops them.
        connection_ptr page, assistant;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            page = page_;
            assistant = assistant_;
        }
        pollfd polled[4] = {{listen_fd_, POLLIN, 0}, {wake_.handle(), POLLIN, 0}};
        nfds_t count = 2;
        // Slots are packed after the two fixed ones. With only an assistant it takes slot 2; with
        // both, the page takes 2 and the assistant 3. A value of 0 marks an absent connection and
        // is never read.
        const nfds_t page_at = page ? count++ : 0;
        if (page)
            polled[page_at] = {page->fd, POLLIN, 0};
        const nfds_t assistant_at = assistant ? count++ : 0;
        if (assistant)
            polled[assistant_at] = {assistant->fd, POLLIN, 0};
        if (poll(polled, count, kPollMs) < 0) {
            if (errno == EINTR)
                continue;
            std::printf("Error select on socket.\n");
            break;
        }
        // Any event, whether readable data or a hang-up, leads to drain, which keeps the
        // connection unless it has ended.
        if (page && polled[page_at].revents != 0)
            drain(page);
        if (assistant && polled[assistant_at].revents != 0)
            drain(assistant);
        // Held connections are handled before a new accept, because accept_one blocks while it
        // reads the new client's header.
        if (polled[0].revents & POLLIN)
            accept_one();
    }
    // Every waiter is joined before the held connections are dropped, so no waiter is still
    // answering during shutdown.
    end_waiters();
    std::lock_guard<std::mutex> guard(mutex_);
    page_.reset();
    assistant_.reset();
}

void lumo_launcher::drain(connection_ptr& slot) {
    uint8_t discard[512];
    // Bytes on held connections are thrown away. Only end of stream or a hard error forgets a
    // connection, and only when the slot still points to this one, since a newer connection may
    // have replaced it.
    const ssize_t n = recv(slot->fd, discard, sizeof discard, MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (page_ == slot)
        page_.reset();
    if (assistant_ == slot)
        assistant_.reset();
}

bool lumo_launcher::read_head(int fd, MsgHead* head) {
    uint8_t bytes[LUMO_LAUNCHER_HEAD_BYTES];
    if (!read_exact(fd, bytes, sizeof bytes))
        return false;
    // A first byte of '<' means the page sent the 23-byte policy request. Its first 20 bytes are
    // already read, so the policy answer goes out, the remaining 3 bytes are read, and then the
    // real header is read from the same connection.
    if (bytes[0] == '<') {
        uint8_t rest[LUMO_POLICY_REQUEST_BYTES - LUMO_LAUNCHER_HEAD_BYTES];
        if (!send_all(fd, LUMO_LAUNCHER_POLICY, LUMO_LAUNCHER_POLICY_BYTES) ||
            !read_exact(fd, rest, sizeof rest) || !read_exact(fd, bytes, sizeof bytes))
            return false;
    }
    *head = lumo_launcher_decode_head(bytes);
    return true;
}

void lumo_launcher::accept_one() {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        std::printf("accept error\n");
        return;
    }
    // Returning without storing link closes the socket; this is how read failures and unknown
    // message ids end a connection.
    auto link = std::make_shared<connection>(fd);
    set_timeouts(fd);
    MsgHead head{};
    if (!read_head(fd, &head)) {
        std::printf("recv error\n");
        return;
    }
    if (head.msg_id == LUMO_LAUNCH_SERVICE_UP) {
        std::lock_guard<std::mutex> guard(mutex_);
        // A newer service-up replaces the held assistant; the older socket closes once no poll
        // copy still holds it.
        assistant_ = link;
        launch_pending_ = false;
    } else if (head.msg_id == LUMO_LAUNCH_PAGE_REQUEST) {
        page_request(link);
    }
}

void lumo_launcher::page_request(const connection_ptr& page) {
    bool start_assistant = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The older page's socket is shut down rather than closed, so its waiter still holds a
        // valid descriptor. That waiter's answer send then fails, and the page sees its connection
        // end.
        if (page_)
            shutdown(page_->fd, SHUT_RDWR);
        page_ = page;
        // start_assistant depends only on whether an assistant connection is held, so each page
        // request made while none is held launches the program again.
        start_assistant = assistant_ == nullptr;
        launch_pending_ = launch_pending_ || start_assistant;
    }
    if (start_assistant) {
        const std::string program = config_.install_dir + config_.assistant;
        if (lumo_start_process(program) == 0)
            ++assistant_starts_;
        else
            std::printf("create process[%s] error:%d\n", program.c_str(), errno);
    }
    start_waiter(page);
}

void lumo_launcher::start_waiter(const connection_ptr& page) {
    // Finished waiters are joined and removed on the next page request, so the list does not grow
    // with ended threads.
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (*it->done) {
            it->thread.join();
            it = waiters_.erase(it);
        } else {
            ++it;
        }
    }
    // The conf file is read again on every page request, so a changed live_timeout applies to the
    // next page.
    const int checks = lumo_launch_wait_checks(config_.install_dir);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The waiter captures page by value, which keeps that connection open until it has answered.
    std::thread thread([this, page, checks, done] {
        wait_for_assistant(page, checks);
        *done = true;
    });
    waiters_.push_back({std::move(thread), done});
}

void lumo_launcher::wait_for_assistant(const connection_ptr& page, int checks) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Each check either finds the assistant and answers 1, or waits up to 100 ms, ending early on
    // stop. Example: live_timeout 1 gives 10 checks, so a page with no assistant gets status 2
    // after about one second.
    for (int check = 0; check < checks && running_; ++check) {
        if (assistant_) {
            lock.unlock();
            answer_page(page->fd, LUMO_LAUNCH_CONNECTED);
            return;
        }
        stopping_.wait_for(lock, kCheckInterval, [this] { return !running_; });
    }
    // After the last check the assistant slot is looked at once more; no answer is sent when the
    // launcher is stopping.
    const bool connected = assistant_ != nullptr;
    lock.unlock();
    if (running_)
        answer_page(page->fd, connected ? LUMO_LAUNCH_CONNECTED : LUMO_LAUNCH_TIMED_OUT);
}

// Clearing running_ under the mutex means a waiter cannot miss it between its check and its wait;
// the main loop sees it too and ends.
void lumo_launcher::end_waiters() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = false;
        stopping_.notify_all();
    }
    for (waiter& w : waiters_)
        w.thread.join();
    waiters_.clear();
}
