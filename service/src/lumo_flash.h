// The page connector: the page server with its thread, the WebSocket page link beside it, the
// page senders bound to page connections, and the registered-channel mask. Both links feed the
// same message target and the same senders; a connection number says which link it is on.
//
// Messages from the page go to the message target on the page-server thread; a closed connection
// arrives there as LUMO_WEB_CLOSED (a header of five zero words), after which every sender bound
// to that connection is unbound. The senders live as long as the connector, so pointers handed to
// the controller never dangle; registration only binds them to connections.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_flash_sender.h"
#include "lumo_media_ctrl.h"
#include "lumo_msg.h"
#include "lumo_page_server.h"
#include "lumo_thread.h"

class lumo_ws_server;

// Where page messages go: LumoAssistantMain's message routing.
class lumo_msg_proc {
public:
    // One message from page connection `connection`. Called on the page-server thread.
    virtual int page_message(int connection, MsgHead& head, const uint8_t* payload,
                             uint32_t length) = 0;

protected:
    ~lumo_msg_proc() = default;
};

// Registered-channel mask: video channel n sets bit 16 + n - 1, audio channel n bit n - 1.
constexpr uint32_t LUMO_CHANNELS_COMPLETE = 0x70007;

class lumo_flash final : private lumo_page_events,
                         private lumo_page_output,
                         private _lumo_thread_base {
public:
    // idle_limit_ms: how long a new page connection may stay without a page message.
    explicit lumo_flash(lumo_msg_proc& target, uint32_t idle_limit_ms = LUMO_PAGE_IDLE_LIMIT_MS);
    ~lumo_flash() override;
    lumo_flash(const lumo_flash&) = delete;
    lumo_flash& operator=(const lumo_flash&) = delete;

    // Opens the server on 127.0.0.1:port (0: a free port). 0 or -1.
    int open(uint16_t port);
    uint16_t port() const { return server_.port(); }
    // Opens the WebSocket page link on 127.0.0.1:port (0: a free port), serving the page's files
    // from web_dir and taking upgrades from the allowed origins (empty list: the defaults for
    // web_host, see lumo_default_page_origins). 0 or -1.
    int open_ws(uint16_t port, const std::string& web_dir, std::vector<std::string> origins,
                const std::string& web_host);
    uint16_t ws_port() const;
    // Starts the page-server thread ("page-server") and the WebSocket link's thread when it is
    // open. 0 or -1.
    int start();
    // Stops the threads, unbinds every sender and closes every socket. Idempotent.
    void stop();

    // Binds the sender of channel message 11..16 (video 1, audio 1, ..., audio 3) to the
    // connection and sets its bit. -1 for another id, else 0.
    int register_channel(uint32_t msg_id, int connection);
    bool channels_complete() const;
    uint32_t channel_mask() const;
    // Unbinds the six channel senders and the time-out sender and clears the mask (logout).
    void drop_channel_senders();

    // The lyric-line sender (kind 3) becomes bound to this connection.
    void set_info_receiver(int connection);
    // The lyric-line sender while bound, else null.
    lumo_media_data* info_sender();
    // Binds the time-out sender to the login connection.
    void attach_timeout_sender(int connection);

    // Points the page endpoints of the table at the six channel senders and its reserved word at
    // the time-out sender; clear_page_endpoints nulls them again.
    void fill_page_endpoints(media_channel_table& table);
    static void clear_page_endpoints(media_channel_table& table);

    // Writes one framed message (header in network order, then payload) to a page connection,
    // whole even when other threads write at the same time; never blocks. 0 or -1. Any thread.
    int write_message(int connection, const MsgHead& head, const void* payload, size_t length);

    size_t connection_count() const;

private:
    bool on_page_message(int connection, const MsgHead& head, const uint8_t* payload) override;
    void on_page_closed(int connection) override;
    // Routes one unit to the link of the connection (senders write through this).
    int page_write(int connection, const uint8_t* data, size_t length) override;
    int run() override;
    void unbind_connection(int connection);

    lumo_msg_proc& target_;
    lumo_page_server server_;
    std::unique_ptr<lumo_ws_server> ws_server_;
    lumo_thread_base thread_;
    std::atomic<bool> running_{false};

    mutable std::mutex lock_;  // guards mask_
    uint32_t mask_ = 0;
    lumo_flash_sender video_[3];
    lumo_flash_sender audio_[3];
    lumo_flash_sender info_;
    lumo_timeout_send timeout_;
};
