/*
 * Buffers outgoing bytes for one page connection behind a mutex, so any thread can write while the
 * page-server thread flushes. A write goes straight to the socket only when nothing is waiting,
 * which keeps the order of units. Any remainder waits in waiting_, whose sent prefix is marked by
 * waiting_at_. Both a failed send and a backlog over the limit set broken_, and close() sets
 * closed_; either makes later writes refused.
 */
#include "lumo_page_outbox.h"

#include <sys/socket.h>

#include <cerrno>

#include "lumo_log.h"

lumo_page_outbox::lumo_page_outbox(int socket_fd) : fd_(socket_fd) {}

lumo_page_outbox::write_result lumo_page_outbox::write(const uint8_t* data, size_t length) {
    const char* broken_by = nullptr;
    write_result result = write_result::refused;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (broken_ || closed_)
            return write_result::refused;
        result = keep_or_send(data, length, broken_by);
    }
    // The log line is written after the lock is released, so logging never holds up other writers
    // or the flusher.
    if (broken_by != nullptr)
        debug_info("page connection %d dropped: %s", fd_, broken_by);
    return result;
}

lumo_page_outbox::write_result lumo_page_outbox::keep_or_send(const uint8_t* data, size_t length,
                                                              const char*& broken_by) {
    const size_t waiting = waiting_.size() - waiting_at_;
    size_t sent = 0;
    // Sending directly while bytes wait would put the new unit ahead of them, so that path is
    // taken only when the queue is empty.
    if (waiting == 0) {
        const ssize_t taken = send_now(data, length);
        if (taken < 0) {
            broken_ = true;
            broken_by = "a send failed";
            return write_result::refused;
        }
        sent = static_cast<size_t>(taken);
        if (sent == length)
            return write_result::sent;
    }
    // Counts the unsent remainder plus what already waits: with 1.5 MiB waiting, a new 0.6 MiB
    // unit goes over the 2 MiB limit and breaks the outbox.
    if (waiting + length - sent > LUMO_PAGE_OUTPUT_LIMIT) {
        broken_ = true;
        broken_by = "it does not read what is sent to it";
        return write_result::refused;
    }
    // The sent prefix is erased only when something is appended; the vector keeps its capacity, so
    // later writes do not reallocate.
    if (waiting_at_ > 0) {
        waiting_.erase(waiting_.begin(),
                       waiting_.begin() + static_cast<std::ptrdiff_t>(waiting_at_));
        waiting_at_ = 0;
    }
    waiting_.insert(waiting_.end(), data + sent, data + length);
    // waiting is reported only when the queue was empty before, so the caller wakes the flusher
    // once per backlog instead of once per write.
    return waiting == 0 ? write_result::waiting : write_result::queued;
}

bool lumo_page_outbox::flush() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (broken_ || closed_)
            return false;
        const ssize_t taken =
            send_now(waiting_.data() + waiting_at_, waiting_.size() - waiting_at_);
        // A partial send just advances waiting_at_; the rest goes out on a later flush.
        if (taken >= 0) {
            waiting_at_ += static_cast<size_t>(taken);
            if (waiting_at_ == waiting_.size()) {
                // clear keeps the vector's capacity for the next backlog.
                waiting_.clear();
                waiting_at_ = 0;
            }
            return true;
        }
        broken_ = true;
    }
    debug_info("page connection %d dropped: %s", fd_, "a send failed");
    return false;
}

bool lumo_page_outbox::has_waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_at_ < waiting_.size();
}

bool lumo_page_outbox::broken() const {
    std::lock_guard<std::mutex> guard(lock_);
    return broken_;
}

void lumo_page_outbox::close() {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
}

ssize_t lumo_page_outbox::send_now(const uint8_t* data, size_t length) {
    size_t sent = 0;
    while (sent < length) {
        // MSG_DONTWAIT keeps the send from blocking while lock_ is held, and MSG_NOSIGNAL turns a
        // closed peer into an error rather than SIGPIPE.
        const ssize_t taken = send(fd_, data + sent, length - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (taken > 0) {
            sent += static_cast<size_t>(taken);
        } else if (taken < 0 && errno == EINTR) {
            continue;
        } else if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full socket buffer ends the loop with the count sent so far; a send returning 0
            // falls to the failure case below.
            break;
        } else {
            return -1;
        }
    }
    return static_cast<ssize_t>(sent);
}
