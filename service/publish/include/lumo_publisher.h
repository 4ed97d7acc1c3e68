// One publish target: its own thread, a bounded GOP queue, the connection with reconnects.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_gop_queue.h"
#include "lumo_publish_muxer.h"
#include "lumo_publish_url.h"
#include "lumo_thread.h"

enum class lumo_publish_state : int32_t {
    connecting = 0,  // waiting for a key frame or connecting
    live = 1,        // sending
    retrying = 2,    // the connection failed or broke; waiting before the next attempt
    error = 3,       // cannot publish to this target at all; given up
    stopped = 4,     // ended by the caller
};

// What a target reports: the URL only masked, never with its key.
struct lumo_publish_status {
    int target = 0;
    lumo_publish_state state = lumo_publish_state::connecting;
    uint64_t bytes_sent = 0;      // all connections together
    uint64_t dropped_frames = 0;  // frames never sent (queue overflow, waits for a key frame)
    std::string masked_url;
    std::string error;  // the last failure; empty while nothing failed
};

// Receives every status change and, while live, a periodic status. Called on the target's
// thread; must not block.
class lumo_publish_status_sink {
public:
    virtual void on_publish_status(const lumo_publish_status& status) = 0;

protected:
    ~lumo_publish_status_sink() = default;
};

struct lumo_publisher_settings {
    lumo_gop_queue_limits queue;
    uint32_t first_retry_ms = 1000;  // back-off after the first failure, doubled each time
    uint32_t max_retry_ms = 16000;
    uint32_t io_timeout_ms = 5000;  // a connect or write that takes longer fails
    uint32_t close_timeout_ms = 1500;
    uint32_t status_interval_ms = 2000;  // periodic status while live
};

class lumo_publisher : public _lumo_thread_base, private lumo_io_interrupt {
public:
    // Largest frame sent; larger frames are dropped.
    static constexpr size_t kFrameBufferBytes = 1024 * 1024;

    // url: a target lumo_parse_publish_url accepted; asc: the AAC AudioSpecificConfig (empty:
    // video only). sink may be null.
    lumo_publisher(int target, const std::string& url, const lumo_publish_url& parsed,
                   const std::vector<uint8_t>& asc, lumo_publish_status_sink* sink,
                   const lumo_publisher_settings& settings);
    ~lumo_publisher() override;
    lumo_publisher(const lumo_publisher&) = delete;
    lumo_publisher& operator=(const lumo_publisher&) = delete;

    // Starts the thread ("publish"). 0, or -1.
    int start();
    // Ends the stream (the frames still queued and the trailer, while the server takes them
    // within close_timeout_ms), joins the thread and reports stopped. A blocked connect or write
    // is abandoned. Safe to call more than once.
    void stop();

    // Any thread: copies the frame into the queue; never waits for the network.
    void put_frame(const uint8_t* data, size_t length, uint32_t stamp, int kind);

    lumo_publish_status status();
    // The URL as given (with its key): only to compare targets, never to print.
    const std::string& url() const { return url_; }

    int run() override;

private:
    bool should_abort() override;
    bool take_key_frame(lumo_queued_frame& frame);
    bool take_frame(lumo_queued_frame& frame);
    bool connect(const lumo_queued_frame& key);
    void send_until_failure();
    void send_what_is_queued();
    void wait_before_retry(uint32_t delay_ms);
    void set_deadline(uint32_t timeout_ms);
    void report(lumo_publish_state state, const std::string& error);
    void report_progress();
    bool running() const { return running_; }

    const std::string url_;
    const lumo_publish_url parsed_;
    const std::vector<uint8_t> asc_;
    lumo_publish_status_sink* const sink_;
    const lumo_publisher_settings settings_;

    std::mutex queue_mutex_;  // guards queue_; never held during network I/O
    std::condition_variable queue_changed_;
    lumo_gop_queue queue_;

    lumo_publish_muxer muxer_;  // publisher thread only
    std::unique_ptr<uint8_t[]> frame_;
    uint64_t skipped_frames_ = 0;
    uint64_t last_progress_ms_ = 0;

    std::mutex status_mutex_;
    lumo_publish_status status_;

    std::atomic<bool> running_{false};
    std::atomic<bool> abort_on_stop_{true};
    std::atomic<uint64_t> deadline_ms_{0};
    lumo_thread_base thread_;
};
