// One media channel towards the media server: packs what the controller sends into RTP packets
// for the send session, and hands the controller what the receive side got for this channel.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "lumo_media_ctrl.h"
#include "lumo_media_frame.h"
#include "lumo_thread.h"

class lumo_udx_session;

// Writes LUMO_WEB_MEDIA_RESET to the page's login connection.
class lumo_login_link {
public:
    // type: 0 video, 1 audio; channel: 0..2. Called on the relay or kit thread.
    virtual void send_media_reset(uint32_t type, uint32_t channel) = 0;

protected:
    ~lumo_login_link() = default;
};

class LUMO_MediarudpSession : public lumo_media_data {
public:
    static constexpr size_t kPacketBufferBytes = 1024 * 1024;
    static constexpr size_t kPayloadCapacity = kPacketBufferBytes - 20;
    static constexpr size_t kMaxReceivedPackets = 51;

    // channel_index 0..2; kind 1 audio, 4 H.264. login may be null.
    LUMO_MediarudpSession(int channel_index, int kind, lumo_login_link* login);
    virtual ~LUMO_MediarudpSession() = default;

    // Send: packs one frame behind the prefix and queues it on the send session. 0, or -1
    // without a send session or for a frame larger than the payload capacity.
    int on_media_data(const unsigned char* data, int length, uint32_t stamp) override;
    // Receive: the oldest accepted packet's payload (see the gap and reset rules). -1 when none.
    int read_media_data(unsigned char* buffer, int* length, uint32_t* stamp,
                        int* payload_type) override;
    bool is_reset() override { return reset_reported_; }
    // 0 clears the pending reset; 1 resets the receive stream; 4 reports a pending reset.
    void notify_state(int code) override;

    // Set by the transport; the session outlives its use here.
    void set_send_session(lumo_udx_session* session) { send_session_ = session; }
    // The transport's frame tap, which every sent frame also goes to (before the send session).
    void set_frame_tap(const std::atomic<lumo_frame_tap*>* tap) { tap_ = tap; }
    // Prefix byte 5 (the sending role's bit) and byte 7 (encode level, 4 for 0).
    void set_channel_bit(uint8_t bit, int encode_level);

    // From the receive dispatch (kit thread): a packet without its 8-byte media header. Packets
    // beyond kMaxReceivedPackets waiting are dropped.
    void push_received(const uint8_t* data, size_t length);

    int kind() const { return kind_; }
    int channel_index() const { return channel_index_; }
    uint32_t ssrc() const { return ssrc_; }
    size_t waiting_packets();

private:
    enum class sequence_verdict { kAccept, kDrop, kTakeNext };
    // Takes the oldest packet if it passes the receive checks; false when it was dropped or no
    // packet waits.
    bool take_accepted(std::vector<uint8_t>& packet);
    sequence_verdict check_sequence(uint16_t sequence, uint8_t payload_type,
                                    const std::vector<uint8_t>& packet);
    void reset_receive_stream();

    const int channel_index_;
    int kind_;
    lumo_login_link* login_;
    std::atomic<lumo_udx_session*> send_session_{nullptr};
    const std::atomic<lumo_frame_tap*>* tap_ = nullptr;
    std::unique_ptr<uint8_t[]> packet_;
    uint16_t sequence_ = 0;
    const uint32_t ssrc_;
    uint8_t stream_payload_type_;

    lumo_thread_mutex receive_mutex_;
    std::deque<std::vector<uint8_t>> received_;
    bool first_packet_ = true;
    uint8_t last_payload_type_ = 0;
    uint32_t last_ssrc_ = 0;
    uint16_t last_sequence_ = 0;
    uint32_t out_of_window_count_ = 0;
    std::atomic<bool> reset_pending_{false};
    std::atomic<bool> reset_reported_{false};
};
