/*
 * Writes and reads the fixed byte layouts exchanged with the media server, with every multi-byte
 * field in big-endian order. The packet prefix is written in two steps: the constant head once per
 * channel setting, then the key flag, sequence, stamp and SSRC for each packet. The RTP header
 * starts at prefix byte 8, so parse_rtp_header reads the same fields back on the receive side.
 * Registration blocks are built with shared fields, and the start and stop helpers then edit them
 * in place as sending roles change.
 */
#include "lumo_media_wire.h"

#include <cstring>

#include "lumo_media_frame.h"

namespace lumo_wire {

namespace {

constexpr uint8_t kNoRole = 4;
constexpr uint8_t kDefaultEncodeLevel = 4;

// Example: put_u16(0x1234) writes 0x12 then 0x34; put_u32 writes the high half first, so
// 0x01020304 becomes 01 02 03 04.
void put_u16(uint8_t* out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
}

void put_u32(uint8_t* out, uint32_t v) {
    put_u16(out, static_cast<uint16_t>(v >> 16));
    put_u16(out + 2, static_cast<uint16_t>(v));
}

uint32_t get_u32(const uint8_t* in) {
    return (static_cast<uint32_t>(in[0]) << 24) | (in[1] << 16) | (in[2] << 8) | in[3];
}

uint8_t level_byte(int encode_level) {
    // An encode level of 0 is replaced by 4; any other value is cut to one byte.
    return encode_level == 0 ? kDefaultEncodeLevel : static_cast<uint8_t>(encode_level);
}

void build_block(uint8_t* block, uint8_t session_byte, uint32_t reg_word1, const uint8_t* ticket16,
                 uint32_t reg_word2, const char* machine_id32) {
    // Bytes 4..7 stay zero for the callers to fill; a null ticket or identity leaves its range
    // (12..27 or 32..63) at zero.
    std::memset(block, 0, kBlockBytes);
    block[0] = kMainVersion;
    block[1] = kSubVersion;
    block[2] = session_byte;
    block[3] = 6;
    put_u32(block + 8, reg_word1);
    if (ticket16 != nullptr)
        std::memcpy(block + 12, ticket16, 16);
    put_u32(block + 28, reg_word2);
    if (machine_id32 != nullptr)
        std::memcpy(block + 32, machine_id32, 32);
}

}  // namespace

uint8_t media_type_of_kind(int kind) {
    switch (kind) {
        case LUMO_KIND_AUDIO:
            return 4;
        case LUMO_KIND_H264:
            return 2;
        case LUMO_KIND_H265:
            return 3;
        default:
            return 0;
    }
}

uint8_t payload_type_of_kind(int kind) {
    switch (kind) {
        case LUMO_KIND_AUDIO:
            return kPayloadAudio;
        case LUMO_KIND_H265:
            return kPayloadH265;
        default:
            return kPayloadH264;
    }
}

void write_prefix_head(uint8_t* prefix, int kind, uint8_t channel_bit, int encode_level) {
    prefix[0] = kMainVersion;
    prefix[1] = kSubVersion;
    prefix[2] = 1;
    prefix[3] = media_type_of_kind(kind);
    prefix[5] = channel_bit;
    prefix[6] = 0;
    prefix[7] = level_byte(encode_level);
    // Byte 9 is RTP header byte 1: the payload type shifted left by one, so 119 becomes 238, which
    // parse_rtp_header shifts back. Bytes 4 and 10..19 are left for write_prefix_packet.
    prefix[9] = static_cast<uint8_t>(payload_type_of_kind(kind) << 1);
}

void write_prefix_packet(uint8_t* prefix, bool key_frame, uint16_t sequence, uint32_t stamp,
                         uint32_t ssrc) {
    prefix[4] = key_frame ? 1 : 2;
    put_u16(prefix + 10, sequence);
    put_u32(prefix + 12, stamp);
    put_u32(prefix + 16, ssrc);
}

rtp_fields parse_rtp_header(const uint8_t* rtp) {
    rtp_fields f;
    f.payload_type = static_cast<uint8_t>(rtp[1] >> 1);
    f.sequence = static_cast<uint16_t>((rtp[2] << 8) | rtp[3]);
    f.stamp = get_u32(rtp + 4);
    f.ssrc = get_u32(rtp + 8);
    return f;
}

void build_block_a(uint8_t* block, uint32_t reg_word1, const uint8_t* ticket16, uint32_t reg_word2,
                   const char* machine_id32) {
    build_block(block, 2, reg_word1, ticket16, reg_word2, machine_id32);
    block[4] = 0;
    block[5] = kNoRole;
    // Block A starts with no role named, all three role bits set in byte 6 and byte 4 clear.
    block[6] = 7;
    block[7] = 0;
}

void build_block_b(uint8_t* block, uint32_t reg_word1, const uint8_t* ticket16, uint32_t reg_word2,
                   const char* machine_id32) {
    build_block(block, 1, reg_word1, ticket16, reg_word2, machine_id32);
    block[7] = kDefaultEncodeLevel;
}

void start_sending_blocks(uint8_t* block_a, uint8_t* block_b, int role, int encode_level) {
    // Each role's channel set holds the other two roles' bits: 2|4 = 6 for role 0, 1|4 = 5 for
    // role 1, 1|2 = 3 for role 2. Role must be 0..2 because it indexes this table.
    static const uint8_t kChannelSets[] = {6, 5, 3};
    block_a[4] = static_cast<uint8_t>(block_a[4] & ~role_bit(role));
    // Example for role 1: byte 4 loses bit 2, both blocks name 2 in byte 5, and byte 6 of block B
    // becomes 5.
    block_a[5] = static_cast<uint8_t>(role + 1);
    block_b[5] = static_cast<uint8_t>(role + 1);
    block_b[6] = kChannelSets[role];
    block_b[7] = level_byte(encode_level);
}

void stop_sending_block(uint8_t* block_a, int role) {
    block_a[4] = static_cast<uint8_t>(block_a[4] | role_bit(role));
    // kNoRole (4) is one past the values 1..3 that start_sending_blocks writes as role + 1.
    block_a[5] = kNoRole;
}

}  // namespace lumo_wire
