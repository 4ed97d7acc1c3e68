/*
 * Tests lumo_flash, the TCP page server, with a target that records each message and answers it
 * with an empty reply carrying the same msg_id, so a client's request() returns only after the
 * server has handled it. The cases cover the policy request, messages joined in one write or split
 * across writes, an absurd length, garbage, the socket limit and descriptor leaks, senders unbound
 * on close, a page that does not read its answers, and idle connections that never speak.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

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
    // Set in SetUp before start(), since page_message replies through it.
    lumo_flash* page = nullptr;

    // This runs on the server's thread; the lock guards seen_ against reads from the test thread.
    int page_message(int connection, MsgHead& head, const uint8_t* payload,
                     uint32_t length) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            seen_.push_back({connection, head.msg_id,
                             std::string(reinterpret_cast<const char*>(payload), length)});
        }
        // A LUMO_WEB_CLOSED message gets no reply, since its connection is gone.
        if (head.msg_id != LUMO_WEB_CLOSED) {
            page->write_message(connection, MsgHead{0, 0, head.msg_id, 1, 0}, nullptr, 0);
        }
        return 0;
    }
    // Returns a copy, so callers iterate without holding the lock.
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
    // Declared after target_, so target_ exists when page_ is built with it. Members are destroyed
    // in reverse order, so page_ goes first.
    lumo_flash page_{target_};
};

}  // namespace

TEST_F(PageServerTest, PolicyRequestGetsExactly167BytesThenMessagesWork) {
    lumo_page_client client;
    ASSERT_EQ(0, client.connect(page_.port()));
    std::string policy;
    ASSERT_EQ(0, client.request_policy(policy));
    EXPECT_EQ(std::string(LUMO_POLICY_TEXT, LUMO_POLICY_BYTES), policy);
    // After the 167 bytes nothing more arrives, so the next header read starts on a message
    // boundary.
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
    // Thirteen bytes are less than a header; the silence shows that a partial message gets no
    // answer.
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
    // data_len 0xFFFFFFF0 closes this connection only. The target sees one LUMO_WEB_CLOSED, and
    // the other client is still answered.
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
        // Sizes run from 700 to 2800 bytes, each filled with a different byte pattern per round.
        std::vector<uint8_t> garbage(700 + round * 300);
        for (size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<uint8_t>(i * 131 + round);
        // The result is ignored, since the server may close the connection before all of it is
        // sent.
        client.send_raw(garbage.data(), garbage.size());
    }
    lumo_page_client client;
    ASSERT_EQ(0, client.connect(page_.port()));
    lumo_page_reply reply;
    ASSERT_TRUE(client.request(18, reply));
    // At most nine remain: the eight garbage clients, if still open, and this one.
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_.connection_count() <= 9; }));
}

// Counts entries in /proc/self/fd. The iterator's own descriptor, if listed, is counted in both
// calls alike.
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
    // Each of the 63 accepted connections reports one close; the refused one reports none.
    EXPECT_EQ(63u, target_.closed_count());
    clients.clear();
    // Every descriptor opened for the clients and for the server's side is gone again.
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
    // Binding a sender to the connection makes info_sender non-null; once the connection closes it
    // is null again.
    page_.set_info_receiver(connection);
    ASSERT_NE(nullptr, page_.info_sender());
    client.close();
    ASSERT_TRUE(lumo_test::wait_until([&] { return target_.closed_count() == 1; }));
    EXPECT_EQ(nullptr, page_.info_sender());
}

TEST_F(PageServerTest, APageThatDoesNotReadItsAnswersIsDroppedAndHoldsUpNoOtherPage) {
    lumo_page_client stalled;
    lumo_page_client other;
    ASSERT_EQ(0, stalled.connect(page_.port()));
    ASSERT_EQ(0, other.connect(page_.port()));
    // A fixed receive buffer: what the stalled page does not read stays in the service. Not
    // smaller than a loopback segment (32 KiB and more), or the kernel drops segments and the
    // retransmissions back off for many seconds.
    const int small = 65536;
    // SO_RCVBUF fixes the receive buffer at 64 KiB.
    ASSERT_EQ(0, setsockopt(stalled.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small));
    // Requests whose answers the stalled page never reads, in rounds; the other page is answered
    // after every round. More answers than may wait for one page in all, so it is dropped.
    const std::vector<uint8_t> one = message(LUMO_WEB_NOTIFY, "");
    std::vector<uint8_t> round;
    for (int i = 0; i < 4096; ++i)
        round.insert(round.end(), one.begin(), one.end());
    // Each round brings 4096 header-only answers. LUMO_PAGE_OUTPUT_LIMIT / (4096 *
    // LUMO_HEAD_BYTES) rounds would fill the limit, and 16 more go past it.
    const size_t rounds = LUMO_PAGE_OUTPUT_LIMIT / (4096 * LUMO_HEAD_BYTES) + 16;
    for (size_t i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        // Once the service has dropped the page the send fails, and the loop stops.
        if (stalled.send_raw(round.data(), round.size()) != 0)
            break;  // dropped already
        lumo_page_reply reply;
        ASSERT_TRUE(other.request(LUMO_WEB_NOTIFY, reply));
        EXPECT_EQ(static_cast<uint32_t>(LUMO_WEB_NOTIFY), reply.head.msg_id);
    }
    // The service works through the requests still on their way and drops the page on its own.
    ASSERT_TRUE(lumo_test::wait_until([&] { return target_.closed_count() == 1; },
                                      std::chrono::seconds(60)));
    EXPECT_TRUE(stalled.drained_until_closed());
    lumo_page_reply reply;
    ASSERT_TRUE(other.request(LUMO_WEB_NOTIFY, reply));
}

TEST(PageServerIdle, SilentConnectionsAreClosedAndFreeTheSlotsForThePage) {
    constexpr uint32_t idle_limit_ms = 300;
    recording_target target;
    // The second argument sets a 300 ms idle limit.
    lumo_flash page(target, idle_limit_ms);
    target.page = &page;
    ASSERT_EQ(0, page.open(0));
    ASSERT_EQ(0, page.start());
    // One page that spoke, then silent connections (one only sends half a message, one only
    // asks for the policy) until every slot is taken.
    lumo_page_client spoke;
    ASSERT_EQ(0, spoke.connect(page.port()));
    lumo_page_reply reply;
    ASSERT_TRUE(spoke.request(LUMO_WEB_NOTIFY, reply));
    std::vector<std::unique_ptr<lumo_page_client>> silent;
    // From 1 to LUMO_PAGE_MAX_POLLED - 2 there are MAX - 2 silent clients. With the listener and
    // the page that spoke, every polled slot is taken.
    for (size_t i = 1; i + 1 < LUMO_PAGE_MAX_POLLED; ++i) {
        silent.push_back(std::make_unique<lumo_page_client>());
        ASSERT_EQ(0, silent.back()->connect(page.port()));
    }
    const uint8_t half[LUMO_HEAD_BYTES / 2] = {};
    // Half a header does not count as speaking.
    ASSERT_EQ(0, silent[0]->send_raw(half, sizeof half));
    std::string policy;
    // A policy request does not count as speaking either.
    ASSERT_EQ(0, silent[1]->request_policy(policy));
    // The silent ones are closed; the one that spoke stays.
    ASSERT_TRUE(lumo_test::wait_until([&] { return page.connection_count() == 1; }));
    for (auto& client : silent)
        EXPECT_TRUE(client->drained_until_closed(2000));
    // The page that spoke stays open for three idle limits, 900 ms.
    EXPECT_FALSE(spoke.closed_by_service(3 * idle_limit_ms));
    // Each silent connection, including the two above, reports one close.
    EXPECT_EQ(silent.size(), target.closed_count());
    // The page that comes now finds a free slot.
    lumo_page_client late;
    ASSERT_EQ(0, late.connect(page.port()));
    ASSERT_TRUE(late.request(LUMO_WEB_NOTIFY, reply));
    // The page that spoke is still answered after the others are gone.
    ASSERT_TRUE(spoke.request(LUMO_WEB_NOTIFY, reply));
}
