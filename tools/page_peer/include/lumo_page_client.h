// A page client that speaks the page protocol on the service's local port, as the live-room
// page does: policy request, framed requests and their replies, and media connections that
// read the frames the page senders write.
//
// One lumo_page_client is one TCP connection, used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumo_msg.h"

// One framed message from the service.
struct lumo_page_reply {
    MsgHead head{};
    std::vector<uint8_t> payload;
};

// One media frame written by a page sender.
struct lumo_page_frame {
    uint32_t stamp = 0;
    bool key_frame = false;  // video only
    std::vector<uint8_t> data;
    // Set when a read failed on a header no sender writes (a length beyond the sender's
    // buffer): something other than media frames arrived on the connection.
    bool malformed = false;
};

class lumo_page_client {
public:
    lumo_page_client() = default;
    ~lumo_page_client();
    lumo_page_client(const lumo_page_client&) = delete;
    lumo_page_client& operator=(const lumo_page_client&) = delete;

    // Connects to 127.0.0.1:port. 0 or -1.
    int connect(uint16_t port);
    void close();
    bool connected() const { return fd_ >= 0; }

    // Sends the policy request and reads the answer (policy text with its NUL). 0 or -1.
    int request_policy(std::string& policy, int timeout_ms = 5000);
    // Sends one framed message (header in network order). 0 or -1.
    int send_message(uint32_t msg_id, const void* payload = nullptr, size_t length = 0,
                     uint32_t reserved0 = 0, uint32_t reserved1 = 0);
    // Sends raw bytes (split or garbage messages). 0 or -1.
    int send_raw(const void* data, size_t length);
    // Reads one framed message. false on time-out, close or a header announcing more than
    // max_payload bytes.
    bool read_message(lumo_page_reply& reply, int timeout_ms = 5000,
                      uint32_t max_payload = 16u << 20);
    // Sends a message and reads the next message on the connection.
    bool request(uint32_t msg_id, lumo_page_reply& reply, const void* payload = nullptr,
                 size_t length = 0, int timeout_ms = 5000);
    // True when nothing arrives within quiet_ms (the connection stays open and silent).
    bool silent_for(int quiet_ms);
    // True when the service closed the connection within timeout_ms.
    bool closed_by_service(int timeout_ms = 5000);
    // Reads and drops whatever arrives until the service closes or resets the connection; true
    // when that happens within timeout_ms.
    bool drained_until_closed(int timeout_ms = 20000);

    // Reads one media frame of a sender kind (1 audio, 3 lyric lines, 4 video). false on
    // time-out, close or a malformed header (frame.malformed).
    bool read_frame(int kind, lumo_page_frame& frame, int timeout_ms = 5000);

    // A login record with the page's usual values (room type 0, force as given).
    static tLUMO_WEB_LOGIN make_login(const char* vmt_ip, uint32_t force);
    // Sends LUMO_WEB_LOGIN and reads the reply.
    bool login(const tLUMO_WEB_LOGIN& login, lumo_page_reply& reply, int timeout_ms = 5000);

    int fd() const { return fd_; }

private:
    bool wait_readable(int timeout_ms);
    bool read_exact(void* data, size_t length, int timeout_ms);

    int fd_ = -1;
};
