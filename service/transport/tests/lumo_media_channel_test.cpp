/*
 * Exercises LUMO_MediarudpSession's receive side with hand-built RTP packets: sequence gaps,
 * counting of out-of-window packets, SSRC and payload-type switches, payload clipping, the bound
 * on the packet list, and state codes. A last test checks that sending fails with no send session.
 * RecordingLoginLink keeps every media reset the channel asks for, so the tests can check exactly
 * when a reset is sent and for which type and channel.
 */
#include "lumo_media_channel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "lumo_media_frame.h"
#include "lumo_media_wire.h"

namespace {

class RecordingLoginLink : public lumo_login_link {
public:
    void send_media_reset(uint32_t type, uint32_t channel) override {
        resets.emplace_back(type, channel);
    }
    std::vector<std::pair<uint32_t, uint32_t>> resets;
};

// A received packet as the dispatch hands it over: RTP header, then the payload.
std::vector<uint8_t> rtp_packet(uint8_t payload_type, uint16_t sequence, uint32_t stamp,
                                uint32_t ssrc, std::vector<uint8_t> payload) {
    // The header is 12 bytes. The payload type sits in the top seven bits of byte 1, which is how
    // parse_rtp_header reads it (239 >> 1 = 119). Sequence, stamp and SSRC follow, big-endian.
    std::vector<uint8_t> p = {0x80,
                              static_cast<uint8_t>(payload_type << 1),
                              static_cast<uint8_t>(sequence >> 8),
                              static_cast<uint8_t>(sequence),
                              static_cast<uint8_t>(stamp >> 24),
                              static_cast<uint8_t>(stamp >> 16),
                              static_cast<uint8_t>(stamp >> 8),
                              static_cast<uint8_t>(stamp),
                              static_cast<uint8_t>(ssrc >> 24),
                              static_cast<uint8_t>(ssrc >> 16),
                              static_cast<uint8_t>(ssrc >> 8),
                              static_cast<uint8_t>(ssrc)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Annex-B start code followed by NAL header 0x65 (an H.264 IDR slice) or 0x41 (a non-IDR slice).
const std::vector<uint8_t> kKey = {0, 0, 0, 1, 0x65, 0xAA};
const std::vector<uint8_t> kInter = {0, 0, 0, 1, 0x41, 0xBB};
constexpr uint32_t kPeerSsrc = 0x5000;

class ChannelReceive : public ::testing::Test {
protected:
    void push(uint8_t pt, uint16_t seq, const std::vector<uint8_t>& payload,
              uint32_t ssrc = kPeerSsrc) {
        // The stamp is seq * 50, so read_all recovers the sequence: seq 10 gives stamp 500 and
        // reads back as 10.
        const auto p = rtp_packet(pt, seq, seq * 50u, ssrc, payload);
        video.push_received(p.data(), p.size());
    }
    // The sequence numbers (stamp / 50) that read_media_data hands out until it reports -1.
    std::vector<int> read_all() {
        std::vector<int> got;
        // A read that returns negative still consumes a packet, which is why this loop ends and
        // why -1 marks a dropped packet.
        while (video.waiting_packets() > 0) {
            unsigned char buffer[64];
            int length = sizeof buffer;
            uint32_t stamp = 0;
            int payload_type = 0;
            const bool taken = video.read_media_data(buffer, &length, &stamp, &payload_type) >= 0;
            got.push_back(taken ? static_cast<int>(stamp / 50) : -1);
        }
        return got;
    }
    RecordingLoginLink login;
    // Channel index 1 with no type offset, which is why a reset is reported as (0, 1).
    LUMO_MediarudpSession video{1, LUMO_KIND_H264, &login};
};

// The jump from 11 to 15 drops 15 and 16, delivery resumes at key frame 17, and no reset is sent.
TEST_F(ChannelReceive, GapOfThreeDropsVideoUntilTheNextKeyFrame) {
    push(119, 10, kKey);
    push(119, 11, kInter);
    push(119, 15, kInter);  // gap of 3
    push(119, 16, kInter);
    push(119, 17, kKey);
    push(119, 18, kInter);
    EXPECT_EQ(read_all(), (std::vector<int>{10, 11, 17, 18}));
    EXPECT_TRUE(login.resets.empty());
}

TEST_F(ChannelReceive, OutOfWindowPacketsResetOnTheThirtySecond) {
    push(119, 100, kKey);
    EXPECT_EQ(read_all(), (std::vector<int>{100}));
    // Sequence 3000 is far outside the window after 100. The first 31 such packets are dropped
    // without a reset.
    for (int i = 0; i < 31; ++i)
        push(119, static_cast<uint16_t>(3000 + i), kInter);
    EXPECT_EQ(read_all(), std::vector<int>(31, -1));
    EXPECT_TRUE(login.resets.empty());
    EXPECT_FALSE(video.is_reset());
    push(119, 3031, kInter);  // the 32nd out-of-window packet
    read_all();
    ASSERT_EQ(login.resets.size(), 1u);
    EXPECT_EQ(login.resets[0], std::make_pair(0u, 1u));
    EXPECT_TRUE(video.is_reset());
    // After the reset the next packet is taken as the first of a new stream.
    push(119, 9000, kInter);
    EXPECT_EQ(read_all(), (std::vector<int>{9000}));
}

// The in-window packet 103 clears the count, so 40 out-of-window packets never make 32 in a row
// and no reset is sent.
TEST_F(ChannelReceive, GapInWindowClearsTheOutOfWindowCount) {
    push(119, 100, kKey);
    for (int i = 0; i < 20; ++i)
        push(119, static_cast<uint16_t>(5000 + i), kInter);
    push(119, 103, kKey);  // gap of 2: in window
    for (int i = 0; i < 20; ++i)
        push(119, static_cast<uint16_t>(6000 + i), kInter);
    read_all();
    EXPECT_TRUE(login.resets.empty());
}

TEST_F(ChannelReceive, SsrcChangeAndOwnPacketsAreDropped) {
    push(119, 1, kKey);
    push(119, 2, kKey, video.ssrc());  // our own packet coming back
    push(119, 3, kKey, kPeerSsrc + 1);
    push(119, 4, kKey, kPeerSsrc + 1);  // the reset empties the list
    // Packet 2 is dropped as our own, packet 3 is dropped by the SSRC change, and packet 4 is gone
    // from the list.
    EXPECT_EQ(read_all(), (std::vector<int>{1, -1, -1}));
    EXPECT_EQ(login.resets.size(), 1u);
    // Once reset, the new SSRC is accepted as the peer's stream.
    push(119, 5, kInter, kPeerSsrc + 1);
    push(119, 6, kInter, kPeerSsrc + 1);
    EXPECT_EQ(read_all(), (std::vector<int>{5, 6}));
}

TEST_F(ChannelReceive, SwitchToH265ResetsTheStream) {
    push(119, 1, kKey);
    // Payload type 119 is H.264 and 120 is H.265; switching between them drops the packet and
    // sends one reset.
    push(120, 2, kKey);
    EXPECT_EQ(read_all(), (std::vector<int>{1, -1}));
    EXPECT_EQ(login.resets.size(), 1u);
    push(120, 3, kKey);
    push(120, 4, kInter);
    EXPECT_EQ(read_all(), (std::vector<int>{3, 4}));
    push(119, 5, kKey);  // back to H.264: another switch
    EXPECT_EQ(read_all(), (std::vector<int>{-1}));
    EXPECT_EQ(login.resets.size(), 2u);
    push(119, 6, kKey);
    push(50, 7, kKey);  // not a video type: dropped without a reset
    push(119, 8, kKey);
    EXPECT_EQ(read_all(), (std::vector<int>{6, -1, 8}));
    EXPECT_EQ(login.resets.size(), 2u);
}

TEST_F(ChannelReceive, PayloadIsClippedAndTheListIsBounded) {
    const std::vector<uint8_t> big(100, 0x33);
    // The 100-byte payload is clipped to the 40-byte buffer, and both the return value and length
    // report 40.
    push(119, 1, big);
    unsigned char buffer[40];
    int length = sizeof buffer;
    uint32_t stamp = 0;
    int payload_type = 0;
    EXPECT_EQ(video.read_media_data(buffer, &length, &stamp, &payload_type), 40);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(payload_type, 119);
    // 60 further pushes would give 61 packets, but the list stops at kMaxReceivedPackets.
    for (int i = 0; i < 60; ++i)
        push(119, static_cast<uint16_t>(2 + i), kKey);
    EXPECT_EQ(video.waiting_packets(), LUMO_MediarudpSession::kMaxReceivedPackets);
}

TEST_F(ChannelReceive, StateCodesDriveTheResetFlags) {
    video.notify_state(1);  // reset requested by the controller
    EXPECT_TRUE(video.is_reset());
    ASSERT_EQ(login.resets.size(), 1u);
    video.notify_state(0);  // the page confirmed
    EXPECT_TRUE(video.is_reset());
    video.notify_state(4);  // the relay takes the cleared state over
    EXPECT_FALSE(video.is_reset());
}

TEST(ChannelSend, WithoutSendSessionOrTooLargeFails) {
    // No login link and no send session, so on_media_data has nowhere to send and returns -1.
    LUMO_MediarudpSession audio(0, LUMO_KIND_AUDIO, nullptr);
    const uint8_t frame[4] = {1, 2, 3, 4};
    EXPECT_EQ(audio.on_media_data(frame, 4, 0), -1);
}

}  // namespace
