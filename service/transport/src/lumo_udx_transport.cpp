/*
 * Owns six channels (three video, three audio), a receive session and a send session that both
 * route into those channels, the two registration blocks, and the entries in the shared
 * media_channel_table that point at the channels. The expected order is set_server, set_machine_id
 * and set_registration, then create_channels, which builds the channels and sessions but connects
 * only the receive session. prepare_sending(role) edits both blocks for that role and connects the
 * send session, and stop_sending stops both sessions and clears the role in block A.
 * session_mutex_ guards the blocks, sessions and channels, while each table slot is written under
 * its own lock. offline_record together with own_queue_ gives a recording path that needs no
 * server.
 */
#include "lumo_udx_transport.h"

#include <cstring>

#include "lumo_log.h"
#include "lumo_media_frame.h"

namespace {

// Indexed like channels_: 0 to 2 are video and 3 to 5 are audio.
constexpr const char* kExistLogs[6] = {"Videorudp1 has exist", "Videorudp2 has exist",
                                       "Videorudp3 has exist", "Audiorudp1 has exist",
                                       "Audiorudp2 has exist", "Audiorudp3 has exist"};

// A role selects video channel role and audio channel 3 + role.
bool valid_role(int role) {
    return role >= 0 && role <= 2;
}

}  // namespace

// Null or empty data is ignored, and every other call returns 0. The frame goes to the tap first,
// if one is set, then to the queue, but only while the queue is running.
int offline_record::on_media_data(const unsigned char* data, int length, uint32_t stamp) {
    if (data == nullptr || length <= 0)
        return 0;
    lumo_frame_tap* tap = tap_.load();
    if (tap != nullptr)
        tap->put_frame(data, static_cast<size_t>(length), stamp, kind_);
    if (queue_.is_running())
        queue_.enqueue(data, static_cast<size_t>(length), stamp, kind_);
    return 0;
}

lumo_udx_transport::lumo_udx_transport(media_channel_table& table) : table_(table) {
    // Both blocks are built from zero words with no ticket and no identity, so they exist before
    // any registration data arrives.
    lumo_wire::build_block_a(block_a_, 0, nullptr, 0, nullptr);
    lumo_wire::build_block_b(block_b_, 0, nullptr, 0, nullptr);
}

lumo_udx_transport::~lumo_udx_transport() {
    // Channels and sessions are torn down before the offline queue is stopped.
    destroy_channels();
    stop_offline_recording();
}

void lumo_udx_transport::set_server(const char* ip, uint32_t send_port, uint32_t receive_port) {
    lumo_mutex guard(session_mutex_);
    // At most 16 characters are kept, and a null ip gives an empty string.
    server_ip_ = ip != nullptr ? std::string(ip, strnlen(ip, 16)) : std::string();
    send_port_ = send_port;
    receive_port_ = receive_port;
}

void lumo_udx_transport::set_registration(uint32_t reg_word1, uint32_t reg_word2,
                                          const uint8_t* ticket16) {
    lumo_mutex guard(session_mutex_);
    reg_word1_ = reg_word1;
    reg_word2_ = reg_word2;
    // A null ticket keeps the previous ticket, so both blocks are rebuilt with it.
    if (ticket16 != nullptr)
        std::memcpy(ticket_, ticket16, sizeof ticket_);
    lumo_wire::build_block_a(block_a_, reg_word1_, ticket_, reg_word2_, machine_id_);
    lumo_wire::build_block_b(block_b_, reg_word1_, ticket_, reg_word2_, machine_id_);
    // Before create_channels there are no sessions, and only the blocks change.
    push_blocks_to_sessions();
}

void lumo_udx_transport::set_machine_id(const char* machine_id) {
    lumo_mutex guard(session_mutex_);
    // Only the pointer is stored. The string must stay alive until create_channels, which copies
    // 32 bytes from it, so it needs at least 32 readable bytes.
    machine_id_ = machine_id;  // copied into the blocks when the channels are created
}

bool lumo_udx_transport::has_channels() {
    lumo_mutex guard(session_mutex_);
    // The receive session is created together with the channels, so its presence marks that the
    // channels exist.
    return receive_session_ != nullptr;
}

LUMO_MediarudpSession* lumo_udx_transport::channel(int index) {
    lumo_mutex guard(session_mutex_);
    // Out-of-range indexes give null. The pointer is used after the lock is released and stays
    // valid only until destroy_channels.
    return index >= 0 && index < 6 ? channels_[index].get() : nullptr;
}

int lumo_udx_transport::create_channels(lumo_login_link* login) {
    lumo_mutex guard(session_mutex_);
    debug_info("Video ip:%s, s:%u, r:%u", server_ip_.c_str(), send_port_, receive_port_);
    // Without an identity nothing is created and -1 is returned.
    if (machine_id_ == nullptr || machine_id_[0] == '\0') {
        debug_info("guid error");
        return -1;
    }
    login_ = login;
    // The identity may have arrived after the login built the blocks.
    std::memcpy(block_a_ + 32, machine_id_, 32);
    std::memcpy(block_b_ + 32, machine_id_, 32);
    // Channels that already exist are kept, so a second call only logs them. i % 3 gives the
    // per-kind index: i = 4 makes audio channel 1.
    for (int i = 0; i < 6; ++i) {
        if (channels_[i]) {
            debug_info("%s", kExistLogs[i]);
            continue;
        }
        const int kind = i < 3 ? LUMO_KIND_H264 : LUMO_KIND_AUDIO;
        channels_[i] = std::make_unique<LUMO_MediarudpSession>(i % 3, kind, login);
    }
    put_channels_in_table();

    LUMO_MediarudpSession* raw[6];
    for (int i = 0; i < 6; ++i)
        raw[i] = channels_[i].get();
    // Each session is built once. The receive session has no queue and sends block A; the send
    // session has a queue and sends block B.
    if (!receive_session_) {
        receive_session_ = std::make_unique<lumo_udx_session>(
            server_ip_, static_cast<int>(receive_port_), block_a_, raw, false);
    }
    if (!send_session_) {
        send_session_ = std::make_unique<lumo_udx_session>(server_ip_, static_cast<int>(send_port_),
                                                           block_b_, raw, true);
    }
    // All six channels send through the send session's queue.
    for (auto& channel : channels_) {
        channel->set_send_session(send_session_.get());
        channel->set_frame_tap(&tap_);
    }
    // Only the receive session connects here; the send session waits for prepare_sending.
    receive_session_->connect();
    receive_session_->start_registration();
    return 0;
}

// Each slot is locked on its own, and the video lock is released before the audio lock is taken.
void lumo_udx_transport::put_channels_in_table() {
    for (int i = 0; i < 3; ++i) {
        {
            lumo_mutex slot(table_.video[i].lock);
            table_.video[i].endpoint = channels_[i].get();
        }
        lumo_mutex slot(table_.audio[i].lock);
        table_.audio[i].endpoint = channels_[3 + i].get();
    }
}

void lumo_udx_transport::clear_table_slots() {
    for (int i = 0; i < 3; ++i) {
        {
            lumo_mutex slot(table_.video[i].lock);
            table_.video[i].endpoint = nullptr;
        }
        lumo_mutex slot(table_.audio[i].lock);
        table_.audio[i].endpoint = nullptr;
    }
}

// Called with the session mutex held.
void lumo_udx_transport::push_blocks_to_sessions() {
    if (receive_session_)
        receive_session_->set_block(block_a_);
    if (send_session_)
        send_session_->set_block(block_b_);
}

void lumo_udx_transport::prepare_sending(int role) {
    // An invalid role is rejected before the lock is taken, and nothing changes.
    if (!valid_role(role)) {
        debug_info("start_play wrong role : %d", role);
        return;
    }
    lumo_mutex guard(session_mutex_);
    lumo_wire::start_sending_blocks(block_a_, block_b_, role, encode_level_);
    push_blocks_to_sessions();
    // The video and audio channels of the role both get the role bit and the encode level.
    if (channels_[role])
        channels_[role]->set_channel_bit(lumo_wire::role_bit(role), encode_level_);
    if (channels_[3 + role]) {
        channels_[3 + role]->set_channel_bit(lumo_wire::role_bit(role), encode_level_);
    }
    // An already connecting or connected send session is not asked to connect again. After
    // stop_sending the flag is clear, so the next call reconnects.
    if (send_session_ && !send_session_->is_keep_connected())
        send_session_->connect();
}

void lumo_udx_transport::stop_sending(int role) {
    lumo_mutex guard(session_mutex_);
    // Without sessions nothing is stopped and the blocks stay as they are.
    if (!receive_session_ || !send_session_)
        return;
    // Both sessions are stopped even for an invalid role, which then leaves the blocks untouched.
    receive_session_->stop();
    send_session_->stop();
    if (!valid_role(role)) {
        debug_info("stop_play wrong role : %d", role);
        return;
    }
    // Only block A changes. The stopped sessions receive it and send it only once they connect
    // again.
    lumo_wire::stop_sending_block(block_a_, role);
    push_blocks_to_sessions();
}

void lumo_udx_transport::destroy_channels() {
    // The table is cleared before the channels are freed, so readers of the table stop finding the
    // channels first.
    clear_table_slots();
    lumo_mutex guard(session_mutex_);
    // The sessions go first: their kit threads hand received packets to the channels.
    receive_session_.reset();
    send_session_.reset();
    for (auto& channel : channels_)
        channel.reset();
    for (int i = 0; i < 3; ++i) {
        table_.page_video[i] = nullptr;
        table_.page_audio[i] = nullptr;
    }
    table_.reserved = 0;
    login_ = nullptr;
}

// Type 0 means video and type 1 means audio, with channel 0 to 2; for example, type 1 with channel
// 2 selects channels_[5].
int lumo_udx_transport::page_media_reset(uint32_t type, uint32_t channel) {
    if (type > 1) {
        debug_info("flash reset error,type:%u,channel:%u", type, channel);
        return -1;
    }
    if (channel > 2) {
        debug_info(type == 1 ? "Audio channel %u err" : "Video channel %u err", channel);
        return -1;
    }
    lumo_mutex guard(session_mutex_);
    LUMO_MediarudpSession* target = channels_[(type == 1 ? 3 : 0) + channel].get();
    if (target != nullptr)
        target->notify_state(0);
    return 0;
}

int lumo_udx_transport::attach_recorder_to_send_queue(std::unique_ptr<lumo_record> recorder) {
    lumo_mutex guard(session_mutex_);
    // Recording needs a send session with a queue, which prepare_sending's connect path relies on
    // create_channels having built.
    if (!send_session_ || send_session_->queue() == nullptr) {
        debug_info("has not start paly");
        return -1;
    }
    send_session_->queue()->attach_recorder(std::move(recorder));
    return 0;
}

void lumo_udx_transport::close_send_queue_recorder() {
    lumo_mutex guard(session_mutex_);
    if (send_session_ && send_session_->queue() != nullptr)
        send_session_->queue()->close_recorder();
}

// Only slot 0 of each kind is redirected to the offline sinks; page_video[0] is written without a
// slot lock.
void lumo_udx_transport::attach_offline_sinks() {
    table_.page_video[0] = &offline_video_;
    {
        lumo_mutex slot(table_.audio[0].lock);
        table_.audio[0].endpoint = &offline_audio_;
    }
    table_.role = 0;
}

void lumo_udx_transport::start_offline_recording(std::unique_ptr<lumo_record> recorder) {
    // The sinks are attached before the queue starts, and the recorder is attached after it.
    attach_offline_sinks();
    own_queue_.start();
    own_queue_.attach_recorder(std::move(recorder));
}

void lumo_udx_transport::stop_offline_recording() {
    // When the queue is not running this does nothing, so the destructor can always call it.
    if (!own_queue_.is_running())
        return;
    own_queue_.stop();
    own_queue_.close_recorder();
}
