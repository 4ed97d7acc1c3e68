// The web launcher's port: the live-room page asks on it to have the assistant running, and the
// assistant service's live monitor reports itself on it. Listens on 127.0.0.1 only.
//
// A page request (message 0) starts the assistant when none is connected and starts a waiter
// bound to that page's connection: it checks every 100 ms, up to live_timeout x 10 times,
// whether the service has connected, and answers the page with status 1 (connected) or 2 (not
// in time). A service connection (message 1) is remembered as the assistant's. Only one page and
// one assistant connection are kept; a newer one replaces the older.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lumo_msg.h"
#include "lumo_thread.h"

struct lumo_launcher_config {
    uint16_t port = 9003;     // 0 picks a free port (tests)
    std::string install_dir;  // ends with '/': the programs and "media_param.conf"
    std::string assistant = "LumoAssistant";
};

class lumo_launcher {
public:
    explicit lumo_launcher(const lumo_launcher_config& config);
    ~lumo_launcher();
    lumo_launcher(const lumo_launcher&) = delete;
    lumo_launcher& operator=(const lumo_launcher&) = delete;

    // Listens on 127.0.0.1:port (backlog 128). 0, or -1 after printing "Error at socket(): %d",
    // "Error at bind(): %d" or "Error at listen(): %d".
    int listen();
    uint16_t port() const { return port_; }
    // The main loop, on the calling thread, until stop() or a poll error ("Error select on
    // socket."). Closes every connection and ends the waiters before it returns.
    void run();
    // Any thread: makes run() return.
    void stop();

    // Assistant starts the system accepted so far.
    int assistant_starts() const { return assistant_starts_; }
    // True while an assistant service is connected.
    bool assistant_connected() const;

private:
    struct connection;
    using connection_ptr = std::shared_ptr<connection>;
    struct waiter {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void accept_one();
    bool read_head(int fd, MsgHead* head);
    void page_request(const connection_ptr& page);
    void start_waiter(const connection_ptr& page);
    void wait_for_assistant(const connection_ptr& page, int checks);
    void drain(connection_ptr& slot);
    void end_waiters();

    const lumo_launcher_config config_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    lumo_event wake_;
    mutable std::mutex mutex_;  // guards the two connections and launch_pending_
    std::condition_variable stopping_;
    connection_ptr page_;
    connection_ptr assistant_;
    bool launch_pending_ = false;
    std::list<waiter> waiters_;  // main-loop thread only
    std::atomic<int> assistant_starts_{0};
};
