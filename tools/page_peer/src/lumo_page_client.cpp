/*
 * Drives one TCP connection to the service on the loopback address the way the page does. connect
 * opens the socket, and every read goes through wait_readable and read_exact, which share fd_ and
 * give each call one overall deadline. Requests use a fixed message head plus payload
 * (send_message, read_message, request, login), while media channels use read_frame, whose head
 * layout depends on the sender kind. connect must come first, since every other call uses fd_;
 * silent_for, closed_by_service and drained_until_closed tell a quiet link from one the service
 * closed.
 */
#include "lumo_page_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

#include "lumo_media_framing.h"
#include "lumo_network.h"
#include "lumo_page_codec.h"

namespace {

constexpr char POLICY_REQUEST[] = "<policy-file-request/>";
// Milliseconds allowed for connecting and socket I/O, and for reading the rest of a message or
// frame once its first byte is readable.
constexpr int IO_TIMEOUT_MS = 5000;

// Little-endian read: bytes 01 00 00 00 give 1. The top byte is widened first so the shift into
// bit 31 stays unsigned.
uint32_t le32(const uint8_t* in) {
    return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

// Big-endian counterpart of le32: bytes 00 00 00 01 give 1.
uint32_t be32(const uint8_t* in) {
    return (static_cast<uint32_t>(in[0]) << 24) | (in[1] << 16) | (in[2] << 8) | in[3];
}

}  // namespace

lumo_page_client::~lumo_page_client() {
    close();
}

// Drops any earlier connection first, so a second connect leaves only one socket open; returns -1
// when lumo_tcp_connect gives a negative descriptor.
int lumo_page_client::connect(uint16_t port) {
    close();
    fd_ = lumo_tcp_connect(LUMO_LOOPBACK, port, IO_TIMEOUT_MS, IO_TIMEOUT_MS);
    return fd_ >= 0 ? 0 : -1;
}

void lumo_page_client::close() {
    lumo_close_socket(fd_);
    fd_ = -1;
}

// poll also reports a closed or failed socket as ready, so true can mean the next recv returns 0
// or fails; a time-out or poll error gives false.
bool lumo_page_client::wait_readable(int timeout_ms) {
    pollfd waiting{fd_, POLLIN, 0};
    return poll(&waiting, 1, timeout_ms) == 1;
}

// All recv calls share one deadline: with 5000 ms and three partial reads, each wait gets only the
// time left. It returns false on time-out, error or a close mid-read, and bytes already read stay
// in data.
bool lumo_page_client::read_exact(void* data, size_t length, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto* at = static_cast<uint8_t*>(data);
    while (length > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(static_cast<int>(left.count())))
            return false;
        const ssize_t got = recv(fd_, at, length, 0);
        if (got <= 0)
            return false;
        at += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

// The request is sent with its trailing zero byte, which sizeof counts, and exactly
// LUMO_POLICY_BYTES must come back. policy is changed only on success.
int lumo_page_client::request_policy(std::string& policy, int timeout_ms) {
    if (send_raw(POLICY_REQUEST, sizeof POLICY_REQUEST) != 0)
        return -1;
    std::vector<char> answer(LUMO_POLICY_BYTES);
    if (!read_exact(answer.data(), answer.size(), timeout_ms))
        return -1;
    policy.assign(answer.data(), answer.size());
    return 0;
}

int lumo_page_client::send_message(uint32_t msg_id, const void* payload, size_t length,
                                   uint32_t reserved0, uint32_t reserved1) {
    std::vector<uint8_t> message;
    // The field after msg_id is always 0, and data_len is length cut to 32 bits.
    const MsgHead head{reserved0, reserved1, msg_id, 0, static_cast<uint32_t>(length)};
    lumo_append_page_message(head, payload, length, message);
    return send_raw(message.data(), message.size());
}

int lumo_page_client::send_raw(const void* data, size_t length) {
    return lumo_send_all(fd_, data, length);
}

// timeout_ms bounds only the wait for the head to begin. A data_len above max_payload is refused
// before any allocation, and its payload is left unread.
bool lumo_page_client::read_message(lumo_page_reply& reply, int timeout_ms, uint32_t max_payload) {
    // Once a message has begun, the rest is read with the full time-out.
    uint8_t head[LUMO_HEAD_BYTES];
    if (!wait_readable(timeout_ms) || !read_exact(head, sizeof head, IO_TIMEOUT_MS))
        return false;
    reply.head = lumo_decode_head(head);
    if (reply.head.data_len > max_payload)
        return false;
    reply.payload.resize(reply.head.data_len);
    return read_exact(reply.payload.data(), reply.payload.size(), IO_TIMEOUT_MS);
}

bool lumo_page_client::request(uint32_t msg_id, lumo_page_reply& reply, const void* payload,
                               size_t length, int timeout_ms) {
    // The reply is whatever message arrives next, not one matched to msg_id; a failed send skips
    // the read.
    return send_message(msg_id, payload, length) == 0 && read_message(reply, timeout_ms);
}

bool lumo_page_client::silent_for(int quiet_ms) {
    return !wait_readable(quiet_ms);
}

// The peek leaves pending data for the next read: recv returns 0 only at an orderly close, so data
// or a recv error gives false.
bool lumo_page_client::closed_by_service(int timeout_ms) {
    if (!wait_readable(timeout_ms))
        return false;
    uint8_t byte;
    return recv(fd_, &byte, 1, MSG_PEEK) == 0;
}

// Discards data in 64 KiB pieces, polling every 100 ms. It returns true on close or error, false
// when timeout_ms runs out.
bool lumo_page_client::drained_until_closed(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<uint8_t> sink(65536);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!wait_readable(100))
            continue;
        if (recv(fd_, sink.data(), sink.size(), 0) <= 0)
            return true;
    }
    return false;
}

bool lumo_page_client::read_frame(int kind, lumo_page_frame& frame, int timeout_ms) {
    const size_t head_bytes = lumo_frame_head_bytes(kind);
    uint8_t head[LUMO_FRAME_HEAD_MAX_BYTES];
    // Cleared first and set only for an over-long length, so callers can tell a refused frame from
    // a time-out, a close or an unknown kind (head size 0).
    frame.malformed = false;
    if (head_bytes == 0 || !wait_readable(timeout_ms) ||
        !read_exact(head, head_bytes, IO_TIMEOUT_MS)) {
        return false;
    }
    uint32_t length = 0;
    switch (kind) {
        // Video head: byte 1 equal to 1 marks a key frame, then a little-endian stamp at offset 2
        // and a length at offset 6.
        case LUMO_SENDER_VIDEO:
            frame.key_frame = head[1] == 1;
            frame.stamp = le32(head + 2);
            length = le32(head + 6);
            break;
        case LUMO_SENDER_AUDIO:
            length = le32(head);
            frame.stamp = le32(head + 4);
            break;
        // Every other kind, lyrics included, carries a big-endian stamp, then a big-endian length.
        default:
            frame.stamp = be32(head);
            length = be32(head + 4);
            break;
    }
    if (length > LUMO_SENDER_MAX_FRAME_BYTES) {
        frame.malformed = true;
        return false;
    }
    frame.data.resize(length);
    return read_exact(frame.data.data(), length, IO_TIMEOUT_MS);
}

// Copies at most size - 1 bytes into zeroed fields, so an over-long vmt_ip is cut but stays
// terminated.
tLUMO_WEB_LOGIN lumo_page_client::make_login(const char* vmt_ip, uint32_t force) {
    tLUMO_WEB_LOGIN login{};
    std::strncpy(login.vmt_ip, vmt_ip, sizeof login.vmt_ip - 1);
    login.s_port = 9100;
    login.r_port = 9101;
    login.force = force;
    std::strncpy(login.text1, "page", sizeof login.text1 - 1);
    return login;
}

bool lumo_page_client::login(const tLUMO_WEB_LOGIN& record, lumo_page_reply& reply,
                             int timeout_ms) {
    uint8_t wire[sizeof(tLUMO_WEB_LOGIN)];
    lumo_encode_login(record, wire);
    return request(LUMO_WEB_LOGIN, reply, wire, sizeof wire, timeout_ms);
}
