// Media endpoints that write to page connections.
//
// A sender lives as long as the page connector and is bound to a page connection by attach();
// detach() unbinds it, waiting for a write in progress, so that no write ever reaches a
// connection after the connector has let go of it. Writes go through the page output, which never
// blocks: a page that does not keep up is dropped, it does not hold up the controller thread.
// on_media_data is called on controller threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "lumo_media_ctrl.h"
#include "lumo_media_framing.h"
#include "lumo_page_output.h"

// Writes frames of one kind (audio, lyric lines, video) with their header to a page connection.
class lumo_flash_sender final : public lumo_media_data {
public:
    // output outlives the sender.
    lumo_flash_sender(int kind, lumo_page_output& output);
    ~lumo_flash_sender() = default;
    lumo_flash_sender(const lumo_flash_sender&) = delete;
    lumo_flash_sender& operator=(const lumo_flash_sender&) = delete;

    // Binds the sender to a page connection; the send buffer is allocated on the first bind.
    void attach(int connection);
    // Unbinds it when bound to this connection (any connection for -1). True when it was.
    bool detach(int connection = -1);
    int connection() const;

    // Writes header and frame as one unit. 0 (whatever the write did, and when unbound); -1 for
    // an unknown kind or a frame larger than the send buffer, which is dropped with a log line.
    int on_media_data(const unsigned char* data, int length, uint32_t stamp) override;
    int read_media_data(unsigned char*, int*, uint32_t*, int*) override { return 0; }
    bool is_reset() override { return state_; }
    void notify_state(int code) override { state_ = code != 0; }

private:
    const int kind_;
    lumo_page_output& output_;
    mutable std::mutex lock_;  // guards connection_ and buffer_, held during a write
    int connection_ = -1;
    std::vector<uint8_t> buffer_;
    std::atomic<bool> state_{false};
};

// Writes the LUMO_WEB_TIMEOUT notice to the login connection whenever it is called.
class lumo_timeout_send final : public lumo_media_data {
public:
    // output outlives the sender.
    explicit lumo_timeout_send(lumo_page_output& output) : output_(output) {}
    ~lumo_timeout_send() = default;
    lumo_timeout_send(const lumo_timeout_send&) = delete;
    lumo_timeout_send& operator=(const lumo_timeout_send&) = delete;

    void attach(int connection);
    bool detach(int connection = -1);

    // Arguments are ignored; writes the header (id 19, status 1, no payload). Returns 0.
    int on_media_data(const unsigned char* data, int length, uint32_t stamp) override;
    int read_media_data(unsigned char*, int*, uint32_t*, int*) override { return -1; }
    bool is_reset() override { return state_; }
    void notify_state(int code) override { state_ = code != 0; }

private:
    lumo_page_output& output_;
    std::mutex lock_;
    int connection_ = -1;
    std::atomic<bool> state_{false};
};
