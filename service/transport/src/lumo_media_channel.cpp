/*
 * Turns each frame the controller hands to a channel into one RTP packet behind the 20-byte prefix
 * and queues it on the send session. It also hands back, oldest first, the packets the receive
 * dispatch pushed, after filtering them. Sending reuses one packet buffer: the constant prefix
 * head is written at construction or by set_channel_bit, and the per-packet fields are rewritten
 * for each frame, so on_media_data calls on one channel must not overlap. Receiving compares each
 * packet with the first packet's payload type, SSRC and sequence, all under the receive mutex. A
 * new SSRC, a new video type or too many out-of-window sequences resets the receive stream: the
 * queue is emptied, the page is told, and the next packet counts as a first packet again.
 */
#include "lumo_media_channel.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lumo_log.h"
#include "lumo_media_frame.h"
#include "lumo_media_wire.h"
#include "lumo_udx_session.h"

namespace {

// A gap in the sequence larger than this is out of window; a smaller nonzero gap is accepted for
// audio, while video waits for a key frame.
constexpr uint32_t kMaxInWindowGap = 1000;
// Because check_sequence compares the count before incrementing it, the reset comes on the 32nd
// out-of-window packet counted since the last gapped packet or reset.
constexpr uint32_t kOutOfWindowBeforeReset = 30;

// One counter for the whole library, seeded from the clock by the first channel.
uint32_t next_ssrc() {
    // Counting up from one random start gives each channel in the process its own SSRC until the
    // 32-bit counter wraps; take_accepted relies on this to spot its own packets coming back.
    static std::mutex mutex;
    static bool seeded = false;
    static uint32_t counter = 0;
    std::lock_guard<std::mutex> guard(mutex);
    if (!seeded) {
        std::srand(
            static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
        counter = static_cast<uint32_t>(std::rand());
        seeded = true;
    }
    return counter++;
}

bool is_video_payload(uint8_t payload_type) {
    return payload_type == lumo_wire::kPayloadH264 || payload_type == lumo_wire::kPayloadH265;
}

// Maps the payload type back to a kind so that the key-frame test parses H.265 or H.264; any other
// type is tested as H.264.
bool is_key_payload(uint8_t payload_type, const uint8_t* payload, size_t length) {
    const int kind = payload_type == lumo_wire::kPayloadH265 ? LUMO_KIND_H265 : LUMO_KIND_H264;
    return lumo_is_key_frame(kind, payload, length);
}

}  // namespace

LUMO_MediarudpSession::LUMO_MediarudpSession(int channel_index, int kind, lumo_login_link* login)
    : channel_index_(channel_index),
      kind_(kind),
      login_(login),
      packet_(new uint8_t[kPacketBufferBytes]()),
      ssrc_(next_ssrc()),
      stream_payload_type_(lumo_wire::payload_type_of_kind(kind)) {
    // Until set_channel_bit rewrites it for a sending role, the head carries no channel bit and
    // level 0, which puts 4 in byte 7; the zero-filled buffer leaves the unset bytes at 0.
    lumo_wire::write_prefix_head(packet_.get(), kind, 0, 0);
}

void LUMO_MediarudpSession::set_channel_bit(uint8_t bit, int encode_level) {
    lumo_wire::write_prefix_head(packet_.get(), kind_, bit, encode_level);
}

int LUMO_MediarudpSession::on_media_data(const unsigned char* data, int length, uint32_t stamp) {
    // The tap gets every non-empty frame, including frames that are then refused because there is
    // no session or the frame is too large.
    lumo_frame_tap* tap = tap_ != nullptr ? tap_->load() : nullptr;
    if (tap != nullptr && data != nullptr && length > 0)
        tap->put_frame(data, static_cast<size_t>(length), stamp, kind_);
    lumo_udx_session* session = send_session_;
    if (session == nullptr) {
        debug_info("has not set udx session");
        return -1;
    }
    if (data == nullptr || length < 0 || static_cast<size_t>(length) > kPayloadCapacity) {
        debug_info("buf_len:%u > payload_len:%d", static_cast<unsigned>(length),
                   static_cast<int>(kPayloadCapacity));
        return -1;
    }
    const bool key = lumo_is_key_frame(kind_, data, static_cast<size_t>(length));
    // Example: a 1000-byte frame goes out as a 1020-byte packet; sequence_ wraps from 65535 to 0.
    lumo_wire::write_prefix_packet(packet_.get(), key, sequence_++, stamp, ssrc_);
    std::memcpy(packet_.get() + lumo_wire::kPrefixBytes, data, static_cast<size_t>(length));
    session->send_packet(packet_.get(), static_cast<size_t>(length) + lumo_wire::kPrefixBytes,
                         stamp, kind_);
    return 0;
}

void LUMO_MediarudpSession::push_received(const uint8_t* data, size_t length) {
    lumo_mutex guard(receive_mutex_);
    // When the queue is full, the new packet is dropped and the old ones are kept; the queue only
    // drains through read_media_data or a reset.
    if (received_.size() >= kMaxReceivedPackets)
        return;
    received_.emplace_back(data, data + length);
}

size_t LUMO_MediarudpSession::waiting_packets() {
    lumo_mutex guard(receive_mutex_);
    return received_.size();
}

int LUMO_MediarudpSession::read_media_data(unsigned char* buffer, int* length, uint32_t* stamp,
                                           int* payload_type) {
    if (buffer == nullptr || length == nullptr || *length < 0)
        return -1;
    lumo_mutex guard(receive_mutex_);
    std::vector<uint8_t> packet;
    if (!take_accepted(packet))
        return -1;
    const lumo_wire::rtp_fields rtp = lumo_wire::parse_rtp_header(packet.data());
    const size_t payload = packet.size() - lumo_wire::kRtpHeaderBytes;
    // The payload is cut to fit the caller's buffer and the rest is lost: a 112-byte packet read
    // into a 50-byte buffer returns 50 and sets *length to 50.
    const size_t copied = std::min(payload, static_cast<size_t>(*length));
    std::memcpy(buffer, packet.data() + lumo_wire::kRtpHeaderBytes, copied);
    *length = static_cast<int>(copied);
    if (stamp != nullptr)
        *stamp = rtp.stamp;
    if (payload_type != nullptr)
        *payload_type = rtp.payload_type;
    return static_cast<int>(copied);
}

// Called with the receive mutex held.
bool LUMO_MediarudpSession::take_accepted(std::vector<uint8_t>& packet) {
    while (!received_.empty()) {
        packet = std::move(received_.front());
        received_.pop_front();
        // A packet too short for an RTP header is skipped without a log line, and the loop takes
        // the next one.
        if (packet.size() < lumo_wire::kRtpHeaderBytes)
            continue;
        const lumo_wire::rtp_fields rtp = lumo_wire::parse_rtp_header(packet.data());
        // A packet with this channel's own SSRC is dropped and the read returns -1; packets behind
        // it stay queued for the next read.
        if (rtp.ssrc == ssrc_) {
            debug_info("has received myself data");
            return false;
        }
        // The first packet after construction or a reset is accepted without checks and sets the
        // payload type, SSRC and sequence that later packets are compared with.
        if (first_packet_) {
            first_packet_ = false;
            last_payload_type_ = rtp.payload_type;
            last_ssrc_ = rtp.ssrc;
            last_sequence_ = rtp.sequence;
            return true;
        }
        // A payload type other than the one set by the first packet is dropped. If it is a video
        // type that differs from the current stream type, the stream switches to it and the
        // receive stream resets.
        if (rtp.payload_type != last_payload_type_) {
            if (rtp.payload_type != stream_payload_type_ && is_video_payload(rtp.payload_type)) {
                stream_payload_type_ = rtp.payload_type;
                reset_receive_stream();
            } else if (rtp.payload_type != stream_payload_type_) {
                debug_info("wrong payload type %u", rtp.payload_type);
            }
            debug_info("change_recv_stream_type %u", rtp.payload_type);
            return false;
        }
        // A new sender SSRC is stored and resets the receive stream, so the next packet starts
        // over as a first packet.
        if (rtp.ssrc != last_ssrc_) {
            debug_info("ssrcr:%u != rtp.ssrc:%u media_type:%d", last_ssrc_, rtp.ssrc, kind_);
            last_ssrc_ = rtp.ssrc;
            reset_receive_stream();
            return false;
        }
        const sequence_verdict verdict = check_sequence(rtp.sequence, rtp.payload_type, packet);
        // kTakeNext drops this packet and keeps looking for an acceptable one under the same lock.
        if (verdict != sequence_verdict::kTakeNext)
            return verdict == sequence_verdict::kAccept;
    }
    return false;
}

// Called with the receive mutex held.
LUMO_MediarudpSession::sequence_verdict LUMO_MediarudpSession::check_sequence(
    uint16_t sequence, uint8_t payload_type, const std::vector<uint8_t>& packet) {
    // The gap counts the missing sequence numbers in 16 bits so that wrap-around works: last 65535
    // then 0 gives 0, last 10 then 14 gives 3, and a repeated 10 gives 65535, which is out of
    // window.
    const uint32_t gap = static_cast<uint16_t>(sequence - last_sequence_ - 1);
    if (gap > kMaxInWindowGap) {
        // last_sequence_ moves to this packet only when the reset happens; either way this packet
        // is dropped.
        if (out_of_window_count_++ > kOutOfWindowBeforeReset) {
            last_sequence_ = sequence;
            reset_receive_stream();
        }
        debug_info("wrong_seq_proc media_type:%d", kind_);
        return sequence_verdict::kDrop;
    }
    // A gap inside the window clears the out-of-window count. Video then skips packets until a key
    // frame arrives, and last_sequence_ stays put while it skips.
    if (gap > 0) {
        debug_info("diff:%u media_type:%d", gap, kind_);
        out_of_window_count_ = 0;
        const uint8_t* payload = packet.data() + lumo_wire::kRtpHeaderBytes;
        const size_t payload_len = packet.size() - lumo_wire::kRtpHeaderBytes;
        // After a gap, video waits for its next key frame.
        if (is_video_payload(payload_type) && !is_key_payload(payload_type, payload, payload_len)) {
            return sequence_verdict::kTakeNext;
        }
    }
    last_sequence_ = sequence;
    return sequence_verdict::kAccept;
}

void LUMO_MediarudpSession::reset_receive_stream() {
    lumo_mutex guard(receive_mutex_);
    const uint32_t type = kind_ == LUMO_KIND_AUDIO ? 1 : 0;
    debug_info("reset_recv_stream,type:%d, channel:%d", static_cast<int>(type), channel_index_);
    // reset_pending_ stays set until notify_state(0); reset_reported_, which is_reset returns, is
    // refreshed from it by notify_state(4).
    reset_pending_ = true;
    reset_reported_ = true;
    out_of_window_count_ = 0;
    // The type follows the page message: 1 for audio and 0 for every other kind.
    if (login_ != nullptr)
        login_->send_media_reset(type, static_cast<uint32_t>(channel_index_));
    first_packet_ = true;
    received_.clear();
}

void LUMO_MediarudpSession::notify_state(int code) {
    switch (code) {
        case 0:
            reset_pending_ = false;
            break;
        case 1:
            reset_receive_stream();
            break;
        case 4:
            reset_reported_ = reset_pending_.load();
            break;
        default:
            break;
    }
}
