// Wire formats towards the media server: the 20-byte packet prefix and the 64-byte
// registration blocks. Pure functions over byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo_wire {

constexpr size_t kPrefixBytes = 20;      // 8-byte media header, then the 12-byte RTP header
constexpr size_t kMediaHeaderBytes = 8;  // what the receive side strips before the RTP header
constexpr size_t kRtpHeaderBytes = 12;
constexpr size_t kBlockBytes = 64;
constexpr uint8_t kMainVersion = 0;
constexpr uint8_t kSubVersion = 3;

// Payload types of the streams.
constexpr uint8_t kPayloadAudio = 122;
constexpr uint8_t kPayloadH264 = 119;
constexpr uint8_t kPayloadH265 = 120;

// Media header byte 3 of a kind (1 audio, 2 H.265, 4 H.264); 0 for an unknown kind.
uint8_t media_type_of_kind(int kind);
// Stream payload type of a kind.
uint8_t payload_type_of_kind(int kind);

// The constant part of a channel's prefix: versions, media type, channel bit, encode level
// (4 when 0) and payload type x 2. Key flag, sequence, timestamp and SSRC are set per packet.
void write_prefix_head(uint8_t* prefix, int kind, uint8_t channel_bit, int encode_level);

// The per-packet part of the prefix: key flag (1 key frame, else 2), sequence, timestamp, SSRC.
void write_prefix_packet(uint8_t* prefix, bool key_frame, uint16_t sequence, uint32_t stamp,
                         uint32_t ssrc);

// Fields of the RTP header the receive side reads (big-endian on the wire).
struct rtp_fields {
    uint8_t payload_type;  // byte 1 shifted right by one
    uint16_t sequence;
    uint32_t stamp;
    uint32_t ssrc;
};
rtp_fields parse_rtp_header(const uint8_t* rtp);

// Registration block A (receive session) and B (send session) before any sending.
void build_block_a(uint8_t* block, uint32_t reg_word1, const uint8_t* ticket16, uint32_t reg_word2,
                   const char* machine_id32);
void build_block_b(uint8_t* block, uint32_t reg_word1, const uint8_t* ticket16, uint32_t reg_word2,
                   const char* machine_id32);

// Start of sending for role (0..2): block A clears the role bit and names the role, block B
// names the role, its channel set and the encode level (4 when 0).
void start_sending_blocks(uint8_t* block_a, uint8_t* block_b, int role, int encode_level);
// Stop of sending for role (0..2): block A sets the role bit again and names no role.
void stop_sending_block(uint8_t* block_a, int role);

// The role's channel bit: 1, 2 or 4.
inline uint8_t role_bit(int role) {
    return static_cast<uint8_t>(1u << role);
}

}  // namespace lumo_wire
