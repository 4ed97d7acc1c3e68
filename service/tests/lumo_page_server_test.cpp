#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_flash.h"
#include "lumo_page_client.h"
#include "lumo_page_codec.h"
#include "lumo_test_support.h"

namespace {

struct received {
    int connection;
    uint32_t msg_id;
    std::string payload;
};

// Records every message the connector hands on and answers each with an echo of its id.
class recording_target final : public lumo_msg_proc {
public:
    lumo_flash* page = nullptr;

    int page_message(int connection, MsgHead& head, const uint8_t* payload,
                     uint32_t length) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            seen_.push_back({connection, head.msg_id,
                             std::string(reinterpret_cast<const char*>(payload), length)});
        }
        if (head.msg_id != LUMO_WEB_CLOSED) {
            page->write_message(connection, MsgHead{0, 0, head.msg_id, 1, 0}, nullptr, 0);
        }
        return 0;
    }
    std::vector<received> seen() {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }
    size_t closed_count() {
        size_t count = 0;
        for (const auto& one : seen())
            count += one.msg_id == LUMO_WEB_CLOSED ? 1 : 0;
        return count;
    }

private:
    std::mutex lock_;
    std::vector<received> seen_;
};

class PageServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        target_.page = &page_;
        ASSERT_EQ(0, page_.open(0));
        ASSERT_EQ(0, page_.start());
    }

    std::vector<uint8_t> message(uint32_t msg_id, const std::string& payload) {
        std::vector<uint8_t> out;
        lumo_append_page_message(MsgHead{0, 0, msg_id, 0, static_cast<uint32_t>(payload.size())},
                                 payload.data(), payload.size(), out);
        return out;
    }

    recording_target target_;
    lumo_flash page_{target_};
};

}  // namespace

TEST_F(PageServerTest, PolicyRequestGetsExactly167BytesThenMessagesWork) {
    lumo_page_client client;
    ASSERT_EQ(0, client.connect(page_.port()));
    std::string policy;
    ASSERT_EQ(0, client.request_policy(policy));
    EXPECT_EQ(std::string(LUMO_POLICY_TEXT, LUMO_POLICY_BYTES), policy);
    EXPECT_TRUE(client.silent_for(200));  // nothing after the NUL
    lumo_page_reply reply;
    ASSERT_TRUE(client.request(18, reply));
    EXPECT_EQ(18u, reply.head.msg_id);
}

TEST_F(PageServerTest, JoinedAndSplitMessagesArriveWholeAndInOrder) {
    lumo_page_client client;
    ASSERT_EQ(0, client.connect(page_.port()));
    std::vector<uint8_t> joined = message(4, "ABCD");
    const std::vector<uint8_t> second = message(18, "");
    joined.insert(joined.end(), second.begin(), second.end());
    ASSERT_EQ(0, client.send_raw(joined.data(), joined.size()));
    lumo_page_reply reply;
    ASSERT_TRUE(client.read_message(reply));
    EXPECT_EQ(4u, reply.head.msg_id);
    ASSERT_TRUE(client.read_message(reply));
    EXPECT_EQ(18u, reply.head.msg_id);

    const std::vector<uint8_t> split = message(1, std::string(584, 'L'));
    ASSERT_EQ(0, client.send_raw(split.data(), 13));
    EXPECT_TRUE(client.silent_for(200));
    ASSERT_EQ(0, client.send_raw(split.data() + 13, split.size() - 13));
    ASSERT_TRUE(client.read_message(reply));
    EXPECT_EQ(1u, reply.head.msg_id);

    const auto seen = target_.seen();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("ABCD", seen[0].payload);
    EXPECT_EQ(18u, seen[1].msg_id);
    EXPECT_EQ(std::string(584, 'L'), seen[2].payload);
}

TEST_F(PageServerTest, AbsurdLengthClosesOnlyThatConnection) {
    lumo_page_client good;
    lumo_page_client bad;
    ASSERT_EQ(0, good.connect(page_.port()));
    ASSERT_EQ(0, bad.connect(page_.port()));
    uint8_t head[LUMO_HEAD_BYTES];
    lumo_encode_head(MsgHead{0, 0, 1, 0, 0xFFFFFFF0u}, head);
    ASSERT_EQ(0, bad.send_raw(head, sizeof head));
    EXPECT_TRUE(bad.closed_by_service());
    ASSERT_TRUE(lumo_test::wait_until([&] { return target_.closed_count() == 1; }));
    lumo_page_reply reply;
    ASSERT_TRUE(good.request(18, reply));
    EXPECT_EQ(18u, reply.head.msg_id);
}

TEST_F(PageServerTest, GarbageDoesNotStopTheServer) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        lumo_page_client client;
        ASSERT_EQ(0, client.connect(page_.port()));
        std::vector<uint8_t> garbage(700 + round * 300);
        for (size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<uint8_t>(i * 131 + round);
        client.send_raw(garbage.data(), garbage.size());
    }
    lumo_page_client client;
    ASSERT_EQ(0, client.connect(page_.port()));
    lumo_page_reply reply;
    ASSERT_TRUE(client.request(18, reply));
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_.connection_count() <= 9; }));
}

size_t open_descriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST_F(PageServerTest, SixtyFourClientsComeAndGoWithoutLeaks) {
    constexpr size_t clients_tried = 64;
    const size_t descriptors_before = open_descriptors();
    std::vector<std::unique_ptr<lumo_page_client>> clients;
    for (size_t i = 0; i < clients_tried; ++i) {
        clients.push_back(std::make_unique<lumo_page_client>());
        ASSERT_EQ(0, clients.back()->connect(page_.port()));
    }
    // The listening socket and 63 connections fill the 64 polled sockets; the last is refused.
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_.connection_count() == 63; }));
    EXPECT_TRUE(clients.back()->closed_by_service());
    for (auto& client : clients)
        client->close();
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_.connection_count() == 0; }));
    EXPECT_EQ(63u, target_.closed_count());
    clients.clear();
    EXPECT_EQ(descriptors_before, open_descriptors());

    lumo_page_client again;
    ASSERT_EQ(0, again.connect(page_.port()));
    lumo_page_reply reply;
    ASSERT_TRUE(again.request(18, reply));
}

TEST_F(PageServerTest, ClosedConnectionUnbindsItsSenders) {
    lumo_page_client client;
    ASSERT_EQ(0, client.connect(page_.port()));
    lumo_page_reply reply;
    ASSERT_TRUE(client.request(18, reply));
    const int connection = target_.seen().front().connection;
    page_.set_info_receiver(connection);
    ASSERT_NE(nullptr, page_.info_sender());
    client.close();
    ASSERT_TRUE(lumo_test::wait_until([&] { return target_.closed_count() == 1; }));
    EXPECT_EQ(nullptr, page_.info_sender());
}
