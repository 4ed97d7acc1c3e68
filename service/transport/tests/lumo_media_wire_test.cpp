/*
 * Checks lumo_wire's byte layouts against fixed expected arrays: the 20-byte media prefix for a
 * video key frame and for an audio frame, parsing of the RTP header, and the two 64-byte
 * registration blocks both as built and after sending starts and stops for each role.
 */
#include "lumo_media_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lumo_media_frame.h"

namespace {

// Copies n bytes into a vector so that a failing EXPECT_EQ prints the bytes on both sides.
std::vector<uint8_t> bytes(const uint8_t* data, size_t n) {
    return {data, data + n};
}

TEST(MediaWire, PrefixOfAVideoKeyFrameAndAnAudioFrame) {
    uint8_t prefix[20] = {};
    lumo_wire::write_prefix_head(prefix, LUMO_KIND_H264, 2, 0);
    lumo_wire::write_prefix_packet(prefix, true, 0x1234, 0xA0B0C0D0, 0x01020304);
    // The packet arguments appear big-endian at bytes 10 to 19: 0x1234, then 0xA0B0C0D0, then
    // 0x01020304.
    const std::vector<uint8_t> video = {0,    3,    1,    2,    1,    2,    0, 4, 0, 238,
                                        0x12, 0x34, 0xA0, 0xB0, 0xC0, 0xD0, 1, 2, 3, 4};
    EXPECT_EQ(bytes(prefix, 20), video);

    lumo_wire::write_prefix_head(prefix, LUMO_KIND_AUDIO, 4, 31);
    lumo_wire::write_prefix_packet(prefix, false, 7, 1000, 9);
    // The same buffer rewritten: 1000 appears as 0x03E8 at bytes 14 and 15, and 31 from the head
    // call lands in byte 7.
    const std::vector<uint8_t> audio = {0, 3, 1, 4, 2,    4,    0, 31, 0, 244,
                                        0, 7, 0, 0, 0x03, 0xE8, 0, 0,  0, 9};
    EXPECT_EQ(bytes(prefix, 20), audio);
}

TEST(MediaWire, RtpHeaderFieldsAreBigEndian) {
    const uint8_t rtp[12] = {0x80, 239, 0xFF, 0xFE, 0, 0, 0x10, 0x01, 0xCA, 0xFE, 0xBA, 0xBE};
    const lumo_wire::rtp_fields f = lumo_wire::parse_rtp_header(rtp);
    EXPECT_EQ(f.payload_type, 119);
    // Bytes 0xFF 0xFE give 0xFFFE, and stamp bytes 0, 0, 0x10, 0x01 give 0x1001.
    EXPECT_EQ(f.sequence, 0xFFFE);
    EXPECT_EQ(f.stamp, 0x1001u);
    EXPECT_EQ(f.ssrc, 0xCAFEBABEu);
}

class RegistrationBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        // Ticket bytes run from 0xA0 to 0xAF, and the identity is a to z followed by a to f.
        for (int i = 0; i < 16; ++i)
            ticket[i] = static_cast<uint8_t>(0xA0 + i);
        for (int i = 0; i < 32; ++i)
            id[i] = static_cast<char>('a' + i % 26);
        lumo_wire::build_block_a(a, 0x11223344, ticket, 0x55667788, id);
        lumo_wire::build_block_b(b, 0x11223344, ticket, 0x55667788, id);
    }
    uint8_t ticket[16];
    char id[32];
    uint8_t a[64];
    uint8_t b[64];
};

TEST_F(RegistrationBlocks, LayoutBeforeSending) {
    const std::vector<uint8_t> a_head = {0, 3, 2, 6, 0, 4, 7, 0, 0x11, 0x22, 0x33, 0x44};
    const std::vector<uint8_t> b_head = {0, 3, 1, 6, 0, 0, 0, 4, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(bytes(a, 12), a_head);
    EXPECT_EQ(bytes(b, 12), b_head);
    // In both blocks the ticket fills bytes 12 to 27, the second word 28 to 31 and the identity 32
    // to 63; the first word sits big-endian at bytes 8 to 11.
    for (const uint8_t* block : {a, b}) {
        EXPECT_EQ(bytes(block + 12, 16), bytes(ticket, 16));
        EXPECT_EQ(bytes(block + 28, 4), (std::vector<uint8_t>{0x55, 0x66, 0x77, 0x88}));
        EXPECT_EQ(std::memcmp(block + 32, id, 32), 0);
    }
}

TEST_F(RegistrationBlocks, StartAndStopOfSendingPerRole) {
    const struct {
        int role;
        uint8_t a5, b6;
    } cases[] = {{0, 1, 6}, {1, 2, 5}, {2, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        SetUp();
        // With all three bits preset, starting role 1 leaves 7 & ~2 = 5 in a[4], and stopping sets
        // the bit again.
        a[4] = 7;  // every role bit set by earlier stops
        lumo_wire::start_sending_blocks(a, b, c.role, 0);
        EXPECT_EQ(a[4], 7 & ~(1 << c.role));
        EXPECT_EQ(a[5], c.a5);
        EXPECT_EQ(b[5], c.role + 1);
        EXPECT_EQ(b[6], c.b6);
        EXPECT_EQ(b[7], 4);  // level 0 is sent as 4
        lumo_wire::stop_sending_block(a, c.role);
        EXPECT_EQ(a[4], 7);
        EXPECT_EQ(a[5], 4);
    }
    // A nonzero level goes into b[7] as given, unlike level 0.
    lumo_wire::start_sending_blocks(a, b, 1, 31);
    EXPECT_EQ(b[7], 31);
}

}  // namespace
