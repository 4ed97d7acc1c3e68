// The bytes waiting for one page connection and the non-blocking sends that let them out.
//
// A write first offers the bytes to the socket; what the socket does not take waits, behind the
// bytes that already wait, until the page-server thread flushes it. The waiting bytes are bounded:
// a page that does not read what is sent to it is marked broken, and the page-server thread closes
// its connection. The buffer grows to what the connection needs and keeps its size, so a busy
// connection does not allocate per write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Bytes that may wait for one connection: two of the largest media frames.
constexpr size_t LUMO_PAGE_OUTPUT_LIMIT = size_t{2} << 20;

class lumo_page_outbox {
public:
    enum class write_result {
        sent,     // the socket took everything
        waiting,  // bytes wait; the first to wait since the outbox was empty: wake the flusher
        queued,   // bytes wait behind bytes that already waited
        refused,  // broken before or by this write: nothing more goes out
    };

    // socket_fd: a connected stream socket, owned by the caller.
    explicit lumo_page_outbox(int socket_fd);
    lumo_page_outbox(const lumo_page_outbox&) = delete;
    lumo_page_outbox& operator=(const lumo_page_outbox&) = delete;

    // Writes one whole unit or keeps it; never blocks. Any thread. A write that would let more
    // than LUMO_PAGE_OUTPUT_LIMIT bytes wait, or a failed send, breaks the outbox (with a log
    // line).
    write_result write(const uint8_t* data, size_t length);
    // Sends what waits until the socket takes no more. False when the outbox is broken.
    // Page-server thread.
    bool flush();
    bool has_waiting() const;
    bool broken() const;
    // Refuses every later write; the caller closes the socket after this returns.
    void close();

private:
    // Under lock_: sends when nothing waits, keeps the rest; sets broken_by when it breaks.
    write_result keep_or_send(const uint8_t* data, size_t length, const char*& broken_by);
    // Sends from data as far as the socket takes it; the count sent, or -1 when the send failed.
    ssize_t send_now(const uint8_t* data, size_t length);

    const int fd_;
    mutable std::mutex lock_;  // guards everything below; held only around non-blocking sends
    std::vector<uint8_t> waiting_;
    size_t waiting_at_ = 0;  // first byte of waiting_ not yet sent
    bool broken_ = false;
    bool closed_ = false;
};
