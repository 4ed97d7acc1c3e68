/*
 * Runs end-to-end tests against a local lumo_media_server, using presenters from
 * lumo_transport_presenter.h. The tests check that channels cannot be created without a machine
 * identity, and that the receive session registers at creation while the send session registers
 * only at prepare_sending. They also check that media sent by one presenter reaches another with
 * its bytes, stamps and payload types intact, and that both sessions reconnect and register again
 * after the server cuts them. Each wait polls through wait_until.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lumo_media_frame.h"
#include "lumo_media_server.h"
#include "lumo_test_support.h"
#include "lumo_transport_presenter.h"
#include "lumo_udx_transport.h"

namespace {

using lumo_test::NullLoginLink;
using lumo_test::Presenter;

std::vector<uint8_t> video_frame(int index) {
    // Frame 0 and every tenth frame are key frames (0x65), and the rest use 0x41. A frame is 300 +
    // index bytes long with content derived from index; for example, frame 3 is 303 bytes with
    // byte 5 equal to 8.
    std::vector<uint8_t> frame = {0, 0, 0, 1, static_cast<uint8_t>(index % 10 == 0 ? 0x65 : 0x41)};
    frame.resize(300 + static_cast<size_t>(index));
    for (size_t i = 5; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(index + i);
    return frame;
}

class Transport : public ::testing::Test {
protected:
    // Every test needs a running server, so a failed start ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(server.start()); }
    lumo_media_server server;
};

TEST_F(Transport, ChannelsNeedAMachineIdentity) {
    media_channel_table table;
    lumo_udx_transport transport{table};
    transport.set_server("127.0.0.1", 1, 2);
    NullLoginLink login;
    // No set_machine_id call was made, so the identity is null and creation fails.
    EXPECT_EQ(transport.create_channels(&login), -1);
    EXPECT_FALSE(transport.has_channels());
}

TEST_F(Transport, ReceiveSessionRegistersAtCreationAndSendSessionAtStart) {
    Presenter a(server, 'a');
    ASSERT_EQ(a.transport.create_channels(&a.login), 0);
    EXPECT_EQ(a.transport.create_channels(&a.login), 0);  // existing channels stay
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.registrations_a() >= 1; }));
    EXPECT_EQ(server.registrations_b(), 0);
    EXPECT_NE(a.transport.table().video[0].endpoint, nullptr);
    EXPECT_NE(a.transport.table().audio[2].endpoint, nullptr);

    // Role 1 at level 31 gives b[5] = 2, b[6] = 5 and b[7] = 31, the same values the wire test
    // checks.
    a.transport.set_encode_level(31);
    a.transport.prepare_sending(1);
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.registrations_b() == 1; }));
    const uint8_t* b = a.transport.block_b();
    EXPECT_EQ(b[5], 2);
    EXPECT_EQ(b[6], 5);
    EXPECT_EQ(b[7], 31);
    EXPECT_EQ(a.transport.block_a()[5], 2);

    a.transport.stop_sending(1);
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.open_streams() == 0; }));
    // Stopping role 1 sets its bit (1 << 1 = 2) in a[4] and resets a[5] to 4.
    EXPECT_EQ(a.transport.block_a()[4], 2);
    EXPECT_EQ(a.transport.block_a()[5], 4);
    a.transport.destroy_channels();
    EXPECT_EQ(a.transport.table().video[0].endpoint, nullptr);
}

TEST_F(Transport, OnePresentersMediaReachesTheOther) {
    Presenter a(server, 'a');
    Presenter b(server, 'b');
    ASSERT_EQ(a.transport.create_channels(&a.login), 0);
    ASSERT_EQ(b.transport.create_channels(&b.login), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.registrations_a() >= 2; }));
    a.transport.prepare_sending(0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return a.transport.send_session()->is_streaming(); }));
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.registrations_b() == 1; }));

    lumo_media_data* video = a.transport.table().video[0].endpoint;
    lumo_media_data* audio = a.transport.table().audio[0].endpoint;
    constexpr int kFrames = 12;
    for (int i = 0; i < kFrames; ++i) {
        const auto frame = video_frame(i);
        ASSERT_EQ(video->on_media_data(frame.data(), static_cast<int>(frame.size()), 50u * i), 0);
        const uint8_t aac[8] = {0x21, static_cast<uint8_t>(i)};
        ASSERT_EQ(audio->on_media_data(aac, 8, 50u * i + 23), 0);
    }
    // Four video frames stay queued as the reordering window.
    LUMO_MediarudpSession* b_video = b.transport.channel(0);
    LUMO_MediarudpSession* b_audio = b.transport.channel(3);
    // Of the 12 frames, 8 can be read, and audio is expected to lag by no more than one further
    // frame.
    ASSERT_TRUE(lumo_test::wait_until([&] { return b_video->waiting_packets() == kFrames - 4; }));
    ASSERT_TRUE(lumo_test::wait_until([&] { return b_audio->waiting_packets() >= kFrames - 5; }));
    for (int i = 0; i < kFrames - 4; ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> buffer(4096);
        int length = static_cast<int>(buffer.size());
        uint32_t stamp = 0;
        int payload_type = 0;
        ASSERT_GT(b_video->read_media_data(buffer.data(), &length, &stamp, &payload_type), 0);
        buffer.resize(static_cast<size_t>(length));
        // Frames arrive in order and byte-identical, with the stamp 50 * i that was sent.
        EXPECT_EQ(buffer, video_frame(i));
        EXPECT_EQ(stamp, 50u * i);
        EXPECT_EQ(payload_type, 119);
    }
    // Audio arrives as payload type 121, the type the receive relay takes.
    {
        std::vector<uint8_t> buffer(64);
        int length = static_cast<int>(buffer.size());
        uint32_t stamp = 0;
        int payload_type = 0;
        ASSERT_GT(b_audio->read_media_data(buffer.data(), &length, &stamp, &payload_type), 0);
        EXPECT_EQ(payload_type, LUMO_MEDIA_TYPE_AUDIO);
        EXPECT_EQ(stamp, 23u);
        EXPECT_EQ(buffer[0], 0x21);
    }
    // A hears nothing of itself.
    EXPECT_EQ(a.transport.channel(0)->waiting_packets(), 0u);
}

TEST_F(Transport, ServerCutMidShowReconnectsAndRegistersAgain) {
    Presenter a(server, 'a');
    ASSERT_EQ(a.transport.create_channels(&a.login), 0);
    a.transport.prepare_sending(2);
    ASSERT_TRUE(lumo_test::wait_until(
        [&] { return server.registrations_a() >= 1 && server.registrations_b() >= 1; }));
    const int a_before = server.registrations_a();
    const int b_before = server.registrations_b();
    server.cut_connections();
    ASSERT_TRUE(lumo_test::wait_until([&] {
        // Both counters must rise past their values before the cut, which shows that each session
        // reconnected and registered again.
        return server.registrations_a() > a_before && server.registrations_b() > b_before;
    }));
    EXPECT_TRUE(lumo_test::wait_until([&] { return a.transport.send_session()->is_streaming(); }));
}

}  // namespace
