#include "lumo_flash_sender.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <vector>

#include "lumo_network.h"
#include "lumo_page_client.h"

namespace {

// A real loopback connection: the client end reads what a sender writes to the server end.
class SenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        listen_fd_ = lumo_tcp_listen(LUMO_LOOPBACK, 0, 4);
        ASSERT_GE(listen_fd_, 0);
        ASSERT_EQ(0, client_.connect(lumo_local_port(listen_fd_)));
        server_fd_ = accept(listen_fd_, nullptr, nullptr);
        ASSERT_GE(server_fd_, 0);
    }
    void TearDown() override {
        lumo_close_socket(server_fd_);
        lumo_close_socket(listen_fd_);
    }

    int listen_fd_ = -1;
    int server_fd_ = -1;
    lumo_page_client client_;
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
        lumo_flash_sender sender(c.kind);
        sender.attach(server_fd_);
        EXPECT_EQ(0,
                  sender.on_media_data(c.frame.data(), static_cast<int>(c.frame.size()), c.stamp));
        lumo_page_frame frame;
        ASSERT_TRUE(client_.read_frame(c.kind, frame));
        EXPECT_EQ(c.stamp, frame.stamp);
        EXPECT_EQ(c.frame, frame.data);
        if (c.kind == LUMO_SENDER_VIDEO) {
            EXPECT_EQ(c.key, frame.key_frame);
        }
    }
}

TEST_F(SenderTest, FrameLargerThanTheBufferIsDroppedAndTheNextGoesThrough) {
    lumo_flash_sender sender(LUMO_SENDER_VIDEO);
    sender.attach(server_fd_);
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
    lumo_flash_sender sender(LUMO_SENDER_AUDIO);
    const uint8_t frame[] = {1, 2, 3};
    EXPECT_EQ(0, sender.on_media_data(frame, 3, 1));
    sender.attach(server_fd_);
    EXPECT_TRUE(sender.detach(server_fd_ + 1000) == false);
    EXPECT_TRUE(sender.detach(server_fd_));
    EXPECT_EQ(0, sender.on_media_data(frame, 3, 2));
    lumo_flash_sender unknown(2);
    unknown.attach(server_fd_);
    EXPECT_EQ(-1, unknown.on_media_data(frame, 3, 3));
    EXPECT_TRUE(client_.silent_for(300));
}

TEST_F(SenderTest, StateFlagFollowsNotifyState) {
    lumo_flash_sender sender(LUMO_SENDER_VIDEO);
    EXPECT_FALSE(sender.is_reset());
    sender.notify_state(4);
    EXPECT_TRUE(sender.is_reset());
    sender.notify_state(0);
    EXPECT_FALSE(sender.is_reset());
    EXPECT_EQ(0, sender.read_media_data(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(SenderTest, TimeoutSenderWritesTheTimeoutNotice) {
    lumo_timeout_send sender;
    sender.attach(server_fd_);
    EXPECT_EQ(0, sender.on_media_data(nullptr, 0, 0));
    lumo_page_reply notice;
    ASSERT_TRUE(client_.read_message(notice));
    EXPECT_EQ(static_cast<uint32_t>(LUMO_WEB_TIMEOUT), notice.head.msg_id);
    EXPECT_EQ(1u, notice.head.status);
    EXPECT_EQ(0u, notice.head.data_len);
    EXPECT_EQ(-1, sender.read_media_data(nullptr, nullptr, nullptr, nullptr));
}
