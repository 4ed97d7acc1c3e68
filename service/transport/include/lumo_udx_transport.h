// The media transport: six channel objects, the receive and send sessions with their
// registration blocks, the channel table lent to the controller, and the queues that recordings
// tap.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lumo_assemble.h"
#include "lumo_media_channel.h"
#include "lumo_media_ctrl.h"
#include "lumo_media_wire.h"
#include "lumo_thread.h"
#include "lumo_udx_session.h"

// A controller output without a page session: feeds the frame tap and, while it runs, the
// transport's own ordered queue (recording without a page session).
class offline_record : public lumo_media_data {
public:
    offline_record(lumo_assemble& queue, const std::atomic<lumo_frame_tap*>& tap, int kind)
        : queue_(queue), tap_(tap), kind_(kind) {}
    virtual ~offline_record() = default;
    int on_media_data(const unsigned char* data, int length, uint32_t stamp) override;
    int read_media_data(unsigned char*, int*, uint32_t*, int*) override { return -1; }
    bool is_reset() override { return false; }
    void notify_state(int) override {}

private:
    lumo_assemble& queue_;
    const std::atomic<lumo_frame_tap*>& tap_;
    const int kind_;
};

class lumo_udx_transport {
public:
    // table: the caller's channel table lent to the controller; the transport fills its six
    // channel slots and must not outlive it.
    explicit lumo_udx_transport(media_channel_table& table);
    ~lumo_udx_transport();
    lumo_udx_transport(const lumo_udx_transport&) = delete;
    lumo_udx_transport& operator=(const lumo_udx_transport&) = delete;

    // The media server from the page's login.
    void set_server(const char* ip, uint32_t send_port, uint32_t receive_port);
    // Builds both registration blocks from the login's words and ticket and the identity.
    void set_registration(uint32_t reg_word1, uint32_t reg_word2, const uint8_t* ticket16);
    // The 32-byte machine identity, kept by the caller for the transport's lifetime.
    void set_machine_id(const char* machine_id);
    void set_encode_level(int level) { encode_level_ = level; }

    // After the sixth page channel registered (the caller has filled the table's page
    // endpoints): creates the channel objects and both sessions and connects the receive
    // session. 0, or -1 ("guid error") without a machine identity.
    int create_channels(lumo_login_link* login);
    // Start of sending for role 0..2: registration blocks, channel bits, send session connect.
    void prepare_sending(int role);
    // Stop of sending for role 0..2: both sessions disconnect.
    void stop_sending(int role);
    // Logout and teardown: channels and sessions go, the table's tail is cleared.
    void destroy_channels();
    // The page confirmed a reset of a receive channel. 0, or -1 for a bad type or channel.
    int page_media_reset(uint32_t type, uint32_t channel);

    media_channel_table& table() { return table_; }
    bool has_channels();
    LUMO_MediarudpSession* channel(int index);  // 0..5: video 1..3, audio 1..3
    lumo_udx_session* receive_session() { return receive_session_.get(); }
    lumo_udx_session* send_session() { return send_session_.get(); }
    const uint8_t* block_a() const { return block_a_; }
    const uint8_t* block_b() const { return block_b_; }

    // Recording with a page session: on the send session's queue. -1 without a send session.
    int attach_recorder_to_send_queue(std::unique_ptr<lumo_record> recorder);
    void close_send_queue_recorder();
    // Recording without a page session: the controller's outputs go to the offline sinks,
    // the own queue runs, the recorder taps it.
    void start_offline_recording(std::unique_ptr<lumo_record> recorder);
    void stop_offline_recording();
    bool is_offline_recording() const { return own_queue_.is_running(); }
    // Without a page session: the table's role-0 outputs go to the offline sinks.
    void attach_offline_sinks();
    // Every frame the channel objects or the offline sinks get also goes to tap (null: none).
    void set_frame_tap(lumo_frame_tap* tap) { tap_ = tap; }

private:
    void put_channels_in_table();
    void clear_table_slots();
    void push_blocks_to_sessions();

    lumo_thread_mutex session_mutex_;
    std::unique_ptr<LUMO_MediarudpSession> channels_[6];
    media_channel_table& table_;
    std::string server_ip_;
    uint32_t send_port_ = 0;
    uint32_t receive_port_ = 0;
    uint32_t reg_word1_ = 0;
    uint32_t reg_word2_ = 0;
    uint8_t ticket_[16] = {};
    const char* machine_id_ = nullptr;
    std::atomic<int> encode_level_{0};
    uint8_t block_a_[lumo_wire::kBlockBytes] = {};
    uint8_t block_b_[lumo_wire::kBlockBytes] = {};
    std::unique_ptr<lumo_udx_session> receive_session_;
    std::unique_ptr<lumo_udx_session> send_session_;
    lumo_login_link* login_ = nullptr;
    std::atomic<lumo_frame_tap*> tap_{nullptr};
    lumo_assemble own_queue_{0};
    offline_record offline_video_{own_queue_, tap_, 4};
    offline_record offline_audio_{own_queue_, tap_, 1};
};
