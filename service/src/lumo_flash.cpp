/*
 * Connects pages to the service over two links, the polled page server and the WebSocket link, and
 * sends both links' messages to one `lumo_msg_proc`. It owns six channel senders, a lyric sender
 * and a time-out sender that are built once and bound to connections. It also tracks which
 * channels are registered in a bit mask. Writes reach the link that owns the connection number.
 */
#include "lumo_flash.h"

#include <vector>

#include "lumo_log.h"
#include "lumo_page_origin.h"
#include "lumo_proc_msg_rules.h"
#include "lumo_ws_server.h"

namespace {

constexpr int POLL_STEP_MS = 100;

// Bit of a channel message in the mask, or 0 for another id.
uint32_t channel_bit(uint32_t msg_id) {
    // Example: `LUMO_WEB_VIDEO1_OPEN` has offset 0, giving video index 0 and bit 16 (0x10000).
    // `LUMO_WEB_VIDEO1_OPEN+5` has offset 5, giving audio index 2 and bit 2 (0x4). Ids alternate
    // video, audio for each channel.
    if (msg_id < LUMO_WEB_VIDEO1_OPEN || msg_id > LUMO_WEB_AUDIO3_OPEN)
        return 0;
    const uint32_t offset = msg_id - LUMO_WEB_VIDEO1_OPEN;
    const uint32_t channel_index = offset / 2;
    const bool is_video = offset % 2 == 0;
    return 1u << (is_video ? 16 + channel_index : channel_index);
}

}  // namespace

// Every sender writes back through this connector as its `lumo_page_output`.
lumo_flash::lumo_flash(lumo_msg_proc& target, uint32_t idle_limit_ms)
    : target_(target),
      server_(*this, idle_limit_ms),
      ws_server_(std::make_unique<lumo_ws_server>(static_cast<lumo_page_events&>(*this))),
      video_{lumo_flash_sender(LUMO_SENDER_VIDEO, *this),
             lumo_flash_sender(LUMO_SENDER_VIDEO, *this),
             lumo_flash_sender(LUMO_SENDER_VIDEO, *this)},
      audio_{lumo_flash_sender(LUMO_SENDER_AUDIO, *this),
             lumo_flash_sender(LUMO_SENDER_AUDIO, *this),
             lumo_flash_sender(LUMO_SENDER_AUDIO, *this)},
      info_(LUMO_SENDER_LYRIC, *this),
      timeout_(*this) {}

lumo_flash::~lumo_flash() {
    stop();
}

int lumo_flash::open(uint16_t port) {
    return server_.open(port);
}

uint16_t lumo_flash::ws_port() const {
    return ws_server_->port();
}

size_t lumo_flash::connection_count() const {
    return server_.connection_count() + ws_server_->connection_count();
}

int lumo_flash::open_ws(uint16_t port, const std::string& web_dir, std::vector<std::string> origins,
                        const std::string& web_host) {
    if (ws_server_->open(port) != 0)
        return -1;
    // The defaults are built from the port actually bound, so a requested port of 0 is already
    // resolved here.
    if (origins.empty())
        origins = lumo_default_page_origins(web_host, ws_server_->port());
    ws_server_->set_web_dir(web_dir);
    ws_server_->set_origins(std::move(origins));
    return 0;
}

int lumo_flash::start() {
    // A second `start` is a no-op returning 0. If the thread fails to start, `running_` is cleared
    // so `start` can be retried.
    if (running_.exchange(true))
        return 0;
    if (thread_.start(this, "page-server") != 0) {
        running_ = false;
        return -1;
    }
    // A WebSocket start failure is only logged; `start` still returns 0.
    if (ws_server_->port() != 0 && ws_server_->start() != 0)
        debug_info("page WebSocket link not started");
    return 0;
}

void lumo_flash::stop() {
    // Order: end the poll loop, join the thread, stop the WebSocket link, unbind every sender
    // (each detach waits for a write in progress), then close the sockets.
    running_ = false;
    thread_.stop();
    ws_server_->stop();
    unbind_connection(-1);
    server_.close_all();
}

int lumo_flash::run() {
    while (running_)
        server_.poll_step(POLL_STEP_MS);
    return 0;
}

bool lumo_flash::on_page_message(int connection, const MsgHead& head, const uint8_t* payload) {
    // A copy is needed because the target takes a non-const head and may rewrite it.
    MsgHead copy = head;
    target_.page_message(connection, copy, payload, head.data_len);
    return lumo_page_may_send(head.msg_id);
}

void lumo_flash::on_page_closed(int connection) {
    MsgHead closed{};
    // The connection is closed at the target before its senders are unbound.
    target_.page_message(connection, closed, nullptr, 0);
    unbind_connection(connection);
}

void lumo_flash::unbind_connection(int connection) {
    for (auto& sender : video_)
        sender.detach(connection);
    for (auto& sender : audio_)
        sender.detach(connection);
    info_.detach(connection);
    timeout_.detach(connection);
}

int lumo_flash::register_channel(uint32_t msg_id, int connection) {
    const uint32_t bit = channel_bit(msg_id);
    if (bit == 0)
        return -1;
    const uint32_t offset = msg_id - LUMO_WEB_VIDEO1_OPEN;
    // An even offset selects a video sender and an odd offset an audio sender; both use index
    // offset/2.
    lumo_flash_sender& sender = offset % 2 == 0 ? video_[offset / 2] : audio_[offset / 2];
    sender.attach(connection);
    std::lock_guard<std::mutex> guard(lock_);
    mask_ |= bit;
    return 0;
}

bool lumo_flash::channels_complete() const {
    // Complete only when all six channel bits are set.
    return channel_mask() == LUMO_CHANNELS_COMPLETE;
}

uint32_t lumo_flash::channel_mask() const {
    std::lock_guard<std::mutex> guard(lock_);
    return mask_;
}

void lumo_flash::drop_channel_senders() {
    for (auto& sender : video_)
        sender.detach();
    for (auto& sender : audio_)
        sender.detach();
    // The lyric sender stays bound; only channel and time-out senders are dropped.
    timeout_.detach();
    std::lock_guard<std::mutex> guard(lock_);
    mask_ = 0;
}

void lumo_flash::set_info_receiver(int connection) {
    info_.attach(connection);
}

lumo_media_data* lumo_flash::info_sender() {
    return info_.connection() >= 0 ? &info_ : nullptr;
}

void lumo_flash::attach_timeout_sender(int connection) {
    timeout_.attach(connection);
}

void lumo_flash::fill_page_endpoints(media_channel_table& table) {
    for (int i = 0; i < 3; ++i) {
        table.page_video[i] = &video_[i];
        table.page_audio[i] = &audio_[i];
    }
    // The time-out sender's address is stored as an integer in the reserved word.
    table.reserved = reinterpret_cast<intptr_t>(&timeout_);
}

void lumo_flash::clear_page_endpoints(media_channel_table& table) {
    for (int i = 0; i < 3; ++i) {
        table.page_video[i] = nullptr;
        table.page_audio[i] = nullptr;
    }
    table.reserved = 0;
}

int lumo_flash::write_message(int connection, const MsgHead& head, const void* payload,
                              size_t length) {
    std::vector<uint8_t> message;
    message.reserve(LUMO_HEAD_BYTES + length);
    lumo_append_page_message(head, payload, length, message);
    return page_write(connection, message.data(), message.size());
}

int lumo_flash::page_write(int connection, const uint8_t* data, size_t length) {
    // The connection number alone decides which link gets the bytes.
    if (lumo_ws_server::owns(connection))
        return ws_server_->page_write(connection, data, length);
    return server_.page_write(connection, data, length);
}
