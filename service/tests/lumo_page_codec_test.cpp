/*
 * Tests the page message codec: header byte order, the policy text, encoding of the login record
 * and its room-type mapping, packing of parameter sets, the assembler that cuts messages from a
 * stream whatever the read sizes, and the media reset record.
 */
#include "lumo_page_codec.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The first two header fields are set to 7 and 8 so that a decoder mixing up fields would show;
// data_len is the payload size.
std::vector<uint8_t> framed(uint32_t msg_id, const std::string& payload) {
    std::vector<uint8_t> out;
    lumo_append_page_message(MsgHead{7, 8, msg_id, 0, static_cast<uint32_t>(payload.size())},
                             payload.data(), payload.size(), out);
    return out;
}

struct seen_message {
    uint32_t msg_id;
    std::string payload;
};

}  // namespace

TEST(PageCodec, HeaderTravelsBigEndian) {
    uint8_t bytes[20];
    lumo_encode_head(MsgHead{0x01020304, 5, 11, 1, 0x0A0B}, bytes);
    // Five 32-bit fields, each high byte first: 0x01020304 gives 1,2,3,4, 5 gives 0,0,0,5, and
    // data_len 0x0A0B gives 0,0,0x0A,0x0B.
    const uint8_t expected[20] = {1, 2,  3, 4, 0, 0, 0, 5, 0,    0,
                                  0, 11, 0, 0, 0, 1, 0, 0, 0x0A, 0x0B};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
    const MsgHead back = lumo_decode_head(bytes);
    EXPECT_EQ(0x01020304u, back.reserved0);
    EXPECT_EQ(11u, back.msg_id);
    EXPECT_EQ(0x0A0Bu, back.data_len);
}

TEST(PageCodec, PolicyIs167BytesWithTwoDoubleBlanks) {
    const std::string policy(LUMO_POLICY_TEXT, LUMO_POLICY_BYTES);
    // The 167 bytes include the trailing NUL.
    EXPECT_EQ(167u, policy.size());
    EXPECT_EQ('\0', policy.back());
    EXPECT_EQ(0u, policy.find("<?xml version='1.0'?>  <cross-domain-policy>"));
    EXPECT_NE(std::string::npos,
              policy.find("permitted-cross-domain-policies=\"all\"/>  <allow-access-from "
                          "domain=\"*\" to-ports=\"*\" /></cross-domain-policy>"));
}

TEST(PageCodec, LoginWordsComeFromNetworkOrderAndRoomTypeIsMapped) {
    const struct {
        uint32_t page_room_type;
        uint32_t expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page_room_type);
        tLUMO_WEB_LOGIN login{};
        std::strcpy(login.vmt_ip, "10.1.2.3");
        login.s_port = 9100;
        login.r_port = 9101;
        login.room_type = c.page_room_type;
        login.force = 1;
        login.reg_word1 = 0xAABBCCDD;
        uint8_t wire[sizeof login];
        lumo_encode_login(login, wire);
        uint32_t s_port_wire;
        // The encoded s_port sits at byte offset 16 in network order, so it is compared with
        // htonl(9100).
        std::memcpy(&s_port_wire, wire + 16, 4);
        EXPECT_EQ(htonl(9100), s_port_wire);

        tLUMO_WEB_LOGIN decoded;
        ASSERT_TRUE(lumo_decode_login(wire, sizeof wire, decoded));
        EXPECT_STREQ("10.1.2.3", decoded.vmt_ip);
        EXPECT_EQ(9100u, decoded.s_port);
        EXPECT_EQ(9101u, decoded.r_port);
        EXPECT_EQ(c.expected, decoded.room_type);
        EXPECT_EQ(1u, decoded.force);
        EXPECT_EQ(0xAABBCCDDu, decoded.reg_word1);
    }
}

TEST(PageCodec, LoginOfWrongSizeIsRefused) {
    // A record of 583 bytes is refused, and so is a null pointer with a length of 584.
    std::vector<uint8_t> bytes(583);
    tLUMO_WEB_LOGIN decoded;
    EXPECT_FALSE(lumo_decode_login(bytes.data(), bytes.size(), decoded));
    EXPECT_FALSE(lumo_decode_login(nullptr, 584, decoded));
}

TEST(PageCodec, ParameterSetsAreIndexLengthBytes) {
    const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E};
    const uint8_t pps[] = {0x68, 0xCE};
    uint8_t out[LUMO_PARAM_SET_MAX_PAYLOAD];
    const size_t length = lumo_build_param_sets(sps, sizeof sps, pps, sizeof pps, out, sizeof out);
    // Each set is a 4-byte index (0, then 1), a 4-byte length (4, then 2) and its bytes, all high
    // byte first: 8 + 4 + 8 + 2 = 22 bytes.
    const std::vector<uint8_t> expected = {0,    0, 0, 0, 0, 0, 0, 4, 0x67, 0x42, 0xC0,
                                           0x1E, 0, 0, 0, 1, 0, 0, 0, 2,    0x68, 0xCE};
    ASSERT_EQ(expected.size(), length);
    EXPECT_EQ(expected, std::vector<uint8_t>(out, out + length));
    // Sets too large for the output give a length of 0.
    EXPECT_EQ(0u, lumo_build_param_sets(sps, 200, pps, 41, out, sizeof out));
}

TEST(PageCodec, AssemblerHandsOutMessagesWhateverTheReadBoundaries) {
    std::vector<uint8_t> stream = framed(4, "ROLE");
    const std::vector<uint8_t> second = framed(18, "");
    const std::vector<uint8_t> third = framed(1, std::string(584, 'x'));
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());

    for (size_t chunk :
         {size_t{1}, size_t{3}, size_t{19}, size_t{20}, size_t{25}, size_t{2048}, stream.size()}) {
        SCOPED_TRACE(chunk);
        lumo_page_assembler assembler;
        std::vector<seen_message> seen;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            const size_t length = std::min(chunk, stream.size() - at);
            ASSERT_TRUE(assembler.feed(
                stream.data() + at, length, [&](const MsgHead& head, const uint8_t* payload) {
                    seen.push_back({head.msg_id, std::string(payload, payload + head.data_len)});
                }));
        }
        ASSERT_EQ(3u, seen.size());
        EXPECT_EQ(4u, seen[0].msg_id);
        EXPECT_EQ("ROLE", seen[0].payload);
        EXPECT_EQ(18u, seen[1].msg_id);
        EXPECT_EQ(1u, seen[2].msg_id);
        EXPECT_EQ(584u, seen[2].payload.size());
        // After the last whole message the assembler holds no partial data.
        EXPECT_TRUE(assembler.empty());
    }
}

TEST(PageCodec, AssemblerRefusesAbsurdLength) {
    uint8_t head[20];
    // A header announcing 0x7FFFFFFF payload bytes is refused on the header alone, before any
    // callback.
    lumo_encode_head(MsgHead{0, 0, 1, 0, 0x7FFFFFFF}, head);
    lumo_page_assembler assembler;
    int calls = 0;
    EXPECT_FALSE(
        assembler.feed(head, sizeof head, [&](const MsgHead&, const uint8_t*) { ++calls; }));
    EXPECT_EQ(0, calls);
}

TEST(PageCodec, MediaResetRecordIsNetworkOrder) {
    // Type 1 and channel 2 as two 32-bit fields, high byte first. Seven bytes are refused, and
    // encoding gives the same 8 bytes back.
    const uint8_t wire[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    tLUMO_WEB_MEDIA_RESET reset;
    ASSERT_TRUE(lumo_decode_media_reset(wire, sizeof wire, reset));
    EXPECT_EQ(1u, reset.type);
    EXPECT_EQ(2u, reset.channel);
    EXPECT_FALSE(lumo_decode_media_reset(wire, 7, reset));
    uint8_t encoded[8] = {};
    lumo_encode_media_reset(reset, encoded);
    EXPECT_EQ(0, std::memcmp(wire, encoded, sizeof wire));
}
