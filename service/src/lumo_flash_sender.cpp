/*
 * Writes media frames and time-out notices to page connections. A sender is bound with `attach`
 * and unbound with `detach`; both take the same mutex that `on_media_data` holds through the
 * write. So an unbind waits for a write in progress, and no write follows it.
 */
#include "lumo_flash_sender.h"

#include <cstring>

#include "lumo_log.h"
#include "lumo_media_framing.h"
#include "lumo_page_codec.h"

lumo_flash_sender::lumo_flash_sender(int kind, lumo_page_output& output)
    : kind_(kind), output_(output) {}

void lumo_flash_sender::attach(int connection) {
    std::lock_guard<std::mutex> guard(lock_);
    // The buffer is allocated on the first bind and kept across later rebinds.
    if (buffer_.empty())
        buffer_.resize(LUMO_SENDER_BUFFER_BYTES);
    connection_ = connection;
}

bool lumo_flash_sender::detach(int connection) {
    std::lock_guard<std::mutex> guard(lock_);
    // -1 matches whatever connection is bound. An unbound sender, or one bound to a different
    // connection, returns false.
    if (connection_ < 0 || (connection >= 0 && connection != connection_))
        return false;
    connection_ = -1;
    return true;
}

int lumo_flash_sender::connection() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connection_;
}

int lumo_flash_sender::on_media_data(const unsigned char* data, int length, uint32_t stamp) {
    const size_t head_bytes = lumo_frame_head_bytes(kind_);
    // The size checks run before the lock, so an oversized frame is dropped without waiting on a
    // write in progress.
    if (head_bytes == 0 || length < 0)
        return -1;
    const auto payload_len = static_cast<size_t>(length);
    if (head_bytes + payload_len > LUMO_SENDER_BUFFER_BYTES) {
        debug_info("page sender kind %d: frame of %d bytes dropped, larger than the send buffer",
                   kind_, length);
        return -1;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // An unbound sender discards the frame and still returns 0.
    if (connection_ < 0)
        return 0;
    lumo_write_frame_head(kind_, data, static_cast<uint32_t>(payload_len), stamp, buffer_.data());
    if (payload_len > 0)
        std::memcpy(buffer_.data() + head_bytes, data, payload_len);
    // The write's result is ignored; the frame counts as handled.
    output_.page_write(connection_, buffer_.data(), head_bytes + payload_len);
    return 0;
}

void lumo_timeout_send::attach(int connection) {
    std::lock_guard<std::mutex> guard(lock_);
    connection_ = connection;
}

bool lumo_timeout_send::detach(int connection) {
    std::lock_guard<std::mutex> guard(lock_);
    if (connection_ < 0 || (connection >= 0 && connection != connection_))
        return false;
    connection_ = -1;
    return true;
}

int lumo_timeout_send::on_media_data(const unsigned char*, int, uint32_t) {
    uint8_t head[LUMO_HEAD_BYTES];
    // The header is encoded before taking the lock, which then guards only the connection and the
    // write.
    lumo_encode_head(MsgHead{0, 0, LUMO_WEB_TIMEOUT, LUMO_STATUS_OK, 0}, head);
    std::lock_guard<std::mutex> guard(lock_);
    if (connection_ >= 0)
        output_.page_write(connection_, head, sizeof head);
    return 0;
}
