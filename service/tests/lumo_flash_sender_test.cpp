/*
 * Tests lumo_flash_sender and lumo_timeout_send against a real page server that a background
 * thread polls, with a page client at the other end reading what the senders write. The fixture
 * connects a client by sending a notify message. It then waits until the event handler records a
 * connection number other than the last one taken, which is how it learns the server-side number
 * of that client. The cases check the written frame per media kind, the buffer limit, unbound and
 * unknown senders, the state flag, the timeout notice, and a stalled page being dropped while
 * another keeps flowing.
 */
#include "lumo_flash_sender.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "lumo_page_client.h"
#include "lumo_page_server.h"
#include "lumo_test_support.h"

namespace {

// A real page server polled by its own thread, and a client connected to it: the client reads
// what a sender writes to the server's end of the connection.
class SenderTest : public ::testing::Test, private lumo_page_events {
protected:
    void SetUp() override {
        // Port 0 lets the server take a free port, read back through port().
        ASSERT_EQ(0, server_.open(0));
        poller_ = std::thread([this] {
            // running_ is checked between poll steps, so TearDown's join returns after the current
            // step.
            while (running_)
                server_.poll_step(20);
        });
        connection_ = connect(client_);
        ASSERT_GE(connection_, 0);
    }
    void TearDown() override {
        running_ = false;
        poller_.join();
        // Sockets are closed only after the poller has stopped, so nothing polls them while they
        // close.
        server_.close_all();
    }

    // Connects a client and returns the server's connection for it (-1 on failure).
    int connect(lumo_page_client& client) {
        // The notify message makes the server raise on_page_message, the only way the fixture
        // learns the connection number.
        if (client.connect(server_.port()) != 0 || client.send_message(LUMO_WEB_NOTIFY) != 0)
            return -1;
        int found = -1;
        lumo_test::wait_until([&] {
            std::lock_guard<std::mutex> guard(lock_);
            found = last_connection_;
            // Requiring a number other than taken_ keeps a second connect from returning the first
            // client's connection, which last_connection_ may still hold.
            return found >= 0 && found != taken_;
        });
        taken_ = found;
        return found;
    }

    lumo_page_server server_{*this};
    lumo_page_client client_;
    int connection_ = -1;

private:
    // This runs on the poller thread, hence the lock shared with connect().
    bool on_page_message(int connection, const MsgHead&, const uint8_t*) override {
        std::lock_guard<std::mutex> guard(lock_);
        last_connection_ = connection;
        return true;
    }
    void on_page_closed(int) override {}

    std::atomic<bool> running_{true};
    std::thread poller_;
    std::mutex lock_;
    int last_connection_ = -1;
    int taken_ = -1;
};

}  // namespace

TEST_F(SenderTest, EachKindWritesItsHeaderAndTheFrame) {
    const std::vector<uint8_t> key = {0, 0, 0, 1, 0x65, 1, 2, 3};
    const std::vector<uint8_t> delta = {0, 0, 1, 0x41, 9};
    const struct {
        int kind;
        std::vector<uint8_t> frame;
        uint32_t stamp;
        bool key;
    } cases[] = {
        {LUMO_SENDER_VIDEO, key, 40, true},
        {LUMO_SENDER_VIDEO, delta, 90, false},
        {LUMO_SENDER_AUDIO, {0x21, 0x10, 0x05}, 23, false},
        {LUMO_SENDER_LYRIC, {'l', 'a', 'l', 'a'}, 1500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case uses a fresh sender bound to the same connection, so the client reads the
        // cases in order.
        lumo_flash_sender sender(c.kind, server_);
        sender.attach(connection_);
        EXPECT_EQ(0,
                  sender.on_media_data(c.frame.data(), static_cast<int>(c.frame.size()), c.stamp));
        lumo_page_frame frame;
        ASSERT_TRUE(client_.read_frame(c.kind, frame));
        EXPECT_EQ(c.stamp, frame.stamp);
        EXPECT_EQ(c.frame, frame.data);
        // Only the video header carries a key flag.
        if (c.kind == LUMO_SENDER_VIDEO) {
            EXPECT_EQ(c.key, frame.key_frame);
        }
    }
}

TEST_F(SenderTest, FrameLargerThanTheBufferIsDroppedAndTheNextGoesThrough) {
    lumo_flash_sender sender(LUMO_SENDER_VIDEO, server_);
    sender.attach(connection_);
    // This frame is one byte longer than the buffer leaves after the video header. With a buffer
    // of B bytes and a header of H, header plus frame comes to B + 1, so the call fails with -1
    // and the next read sees stamp 2.
    std::vector<uint8_t> huge(LUMO_SENDER_BUFFER_BYTES - LUMO_VIDEO_FRAME_HEAD_BYTES + 1, 0x41);
    EXPECT_EQ(-1, sender.on_media_data(huge.data(), static_cast<int>(huge.size()), 1));
    huge.pop_back();  // now header and frame fill the buffer exactly
    EXPECT_EQ(0, sender.on_media_data(huge.data(), static_cast<int>(huge.size()), 2));
    lumo_page_frame frame;
    ASSERT_TRUE(client_.read_frame(LUMO_SENDER_VIDEO, frame));
    EXPECT_EQ(2u, frame.stamp);
    EXPECT_EQ(huge.size(), frame.data.size());
}

TEST_F(SenderTest, UnboundSenderAndUnknownKindWriteNothing) {
    lumo_flash_sender sender(LUMO_SENDER_AUDIO, server_);
    const uint8_t frame[] = {1, 2, 3};
    // An unattached sender returns 0 and writes nothing.
    EXPECT_EQ(0, sender.on_media_data(frame, 3, 1));
    sender.attach(connection_);
    // Detaching a connection the sender is not bound to returns false and leaves it bound.
    // Detaching its own returns true.
    EXPECT_TRUE(sender.detach(connection_ + 1000) == false);
    EXPECT_TRUE(sender.detach(connection_));
    EXPECT_EQ(0, sender.on_media_data(frame, 3, 2));
    // Kind 2 gets no frame header from lumo_write_frame_head, so this sender's call fails with -1.
    lumo_flash_sender unknown(2, server_);
    unknown.attach(connection_);
    EXPECT_EQ(-1, unknown.on_media_data(frame, 3, 3));
    // Silence for 300 ms shows that none of the three calls above wrote anything.
    EXPECT_TRUE(client_.silent_for(300));
}

TEST_F(SenderTest, StateFlagFollowsNotifyState) {
    lumo_flash_sender sender(LUMO_SENDER_VIDEO, server_);
    EXPECT_FALSE(sender.is_reset());
    sender.notify_state(4);
    EXPECT_TRUE(sender.is_reset());
    sender.notify_state(0);
    EXPECT_FALSE(sender.is_reset());
    // With all four pointers null this sender returns 0, whereas the timeout sender returns -1.
    EXPECT_EQ(0, sender.read_media_data(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(SenderTest, TimeoutSenderWritesTheTimeoutNotice) {
    lumo_timeout_send sender(server_);
    sender.attach(connection_);
    // The arguments are empty, yet the sender writes a header-only notice: msg_id
    // LUMO_WEB_TIMEOUT, status 1, no payload.
    EXPECT_EQ(0, sender.on_media_data(nullptr, 0, 0));
    lumo_page_reply notice;
    ASSERT_TRUE(client_.read_message(notice));
    EXPECT_EQ(static_cast<uint32_t>(LUMO_WEB_TIMEOUT), notice.head.msg_id);
    EXPECT_EQ(1u, notice.head.status);
    EXPECT_EQ(0u, notice.head.data_len);
    EXPECT_EQ(-1, sender.read_media_data(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(SenderTest, APageThatDoesNotReadIsDroppedAndHoldsUpNoOtherPage) {
    lumo_page_client reader;
    const int reader_connection = connect(reader);
    ASSERT_GE(reader_connection, 0);
    lumo_flash_sender stalled(LUMO_SENDER_VIDEO, server_);
    lumo_flash_sender flowing(LUMO_SENDER_VIDEO, server_);
    stalled.attach(connection_);
    flowing.attach(reader_connection);
    // client_ never reads: what waits for it grows past the bound and the service drops it.
    // Every write returns at once, so the other page gets each of its frames meanwhile.
    std::vector<uint8_t> frame(100000, 0x41);
    for (uint32_t stamp = 1; stamp <= 60; ++stamp) {
        SCOPED_TRACE(stamp);
        // The first byte carries the stamp, so each round's frame differs and a frame repeated or
        // out of order would fail the comparison.
        frame[0] = static_cast<uint8_t>(stamp);
        // The stalled page's writes still return 0; the slow reader costs the caller no error.
        EXPECT_EQ(0, stalled.on_media_data(frame.data(), static_cast<int>(frame.size()), stamp));
        EXPECT_EQ(0, flowing.on_media_data(frame.data(), static_cast<int>(frame.size()), stamp));
        lumo_page_frame got;
        // The reader gets each frame before the next round, while client_ reads nothing.
        ASSERT_TRUE(reader.read_frame(LUMO_SENDER_VIDEO, got));
        EXPECT_EQ(stamp, got.stamp);
        EXPECT_EQ(frame, got.data);
    }
    // Sixty frames of 100000 bytes, 6,000,000 bytes plus headers, grow past what may wait for
    // client_. It reads what was queued and then sees the close.
    EXPECT_TRUE(client_.drained_until_closed());
    // Only the reader's connection remains.
    EXPECT_TRUE(lumo_test::wait_until([&] { return server_.connection_count() == 1; }));
}
