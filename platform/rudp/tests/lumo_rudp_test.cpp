/*
 * Tests the reliable-UDP kit end to end over loopback. Each test builds one or two Kit objects,
 * each of which creates a kit, initialises it and attaches a RecordingSink. The server listens on
 * port 0, the client connects, and the test polls the sinks with wait_until until the expected
 * callbacks have arrived. Callbacks write the sinks from the kit's event thread while the test
 * thread reads them, so counts go through count() under the sink's mutex. Elements are read
 * directly once a count shows that they exist.
 */
#include "lumo_rudp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumo_test_support.h"

namespace {

// Records every callback, and the threads they came from.
class RecordingSink : public IUdxTcpSink {
public:
    // A connect with error 0 records the stream; any other result records only its error code, so
    // streams plus errors counts every connect attempt that was answered.
    void OnStreamConnect(IUdxTcp* stream, int error) override {
        std::lock_guard<std::mutex> guard(mutex);
        threads.insert(std::this_thread::get_id());
        if (error == 0) {
            streams.push_back(stream);
        } else {
            errors.push_back(error);
        }
    }
    void OnStreamBroken(IUdxTcp* stream) override {
        std::lock_guard<std::mutex> guard(mutex);
        threads.insert(std::this_thread::get_id());
        broken.push_back(stream);
    }
    // Each callback is copied into its own vector, so a message split or merged in transit shows
    // up as a wrong count or wrong contents.
    void OnStreamRead(IUdxTcp*, const uint8_t* data, int length) override {
        std::lock_guard<std::mutex> guard(mutex);
        threads.insert(std::this_thread::get_id());
        messages.emplace_back(data, data + length);
    }
    // The lock covers only the size read; tests index the vectors without it, after wait_until has
    // seen the count they need.
    template <typename T>
    size_t count(const std::vector<T>& list) {
        std::lock_guard<std::mutex> guard(mutex);
        return list.size();
    }
    std::mutex mutex;
    std::vector<IUdxTcp*> streams;
    std::vector<int> errors;
    std::vector<IUdxTcp*> broken;
    std::vector<std::vector<uint8_t>> messages;
    std::set<std::thread::id> threads;
};

// sink is declared before kit, so it is constructed first and its address is valid when SetSink
// runs. Registering it in the constructor, before any Listen or Connect, means no early callback
// is missed.
struct Kit {
    Kit() : kit(lumorudp_create()) {
        EXPECT_EQ(kit->Init(0, 0), 0);
        kit->SetSink(&sink);
    }
    ~Kit() { kit->Release(); }
    RecordingSink sink;
    std::unique_ptr<IUdxKit> kit;
};

// Byte i is (i * 31 + seed) mod 256; seed 3 gives 3, 34, 65, and so on. Distinct seeds make each
// message's contents different, so a reordering fails the comparison.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return bytes;
}

// Messages from 1 byte to 200000 bytes must each arrive as exactly one callback, in order and with
// identical bytes; a 5000-byte reply then checks the server-to-client direction.
TEST(ReliableUdp, MessagesKeepTheirBoundariesBothWays) {
    Kit server, client;
    // Port 0 lets Listen pick a free port, which it returns.
    const int port = server.kit->Listen("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    ASSERT_EQ(client.kit->Connect("127.0.0.1", port, 0, 0, 0, 0, 0, 50, 0, 0, 0), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return client.sink.count(client.sink.streams) == 1; }));
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.sink.count(server.sink.streams) == 1; }));
    IUdxTcp* up = client.sink.streams[0];
    up->SetBuffer(663552);
    up->SetupStream();

    const std::vector<std::vector<uint8_t>> sent = {pattern(64, 1), pattern(1, 2),
                                                    pattern(200000, 3), pattern(1400, 4)};
    for (const auto& message : sent) {
        // A nonzero result means SendMsg accepted the message; the broken-stream test expects 0
        // instead.
        ASSERT_NE(up->SendMsg(message.data(), static_cast<int>(message.size())), 0);
    }
    ASSERT_TRUE(
        lumo_test::wait_until([&] { return server.sink.count(server.sink.messages) == 4; }));
    // Comparing the whole vectors checks the count, the order and every byte at once.
    EXPECT_EQ(server.sink.messages, sent);

    IUdxTcp* down = server.sink.streams[0];
    const std::vector<uint8_t> reply = pattern(5000, 9);
    ASSERT_NE(down->SendMsg(reply.data(), static_cast<int>(reply.size())), 0);
    ASSERT_TRUE(
        lumo_test::wait_until([&] { return client.sink.count(client.sink.messages) == 1; }));
    EXPECT_EQ(client.sink.messages[0], reply);
    // Every callback of a kit comes from its one event thread.
    EXPECT_EQ(client.sink.threads.size(), 1u);
    EXPECT_EQ(server.sink.threads.size(), 1u);
    up->Close();
}

// Local addresses of this process's UDP sockets, as /proc/net/udp writes them (hex, host order
// of the kernel: 127.0.0.1 is "0100007F").
std::set<std::string> own_udp_addresses() {
    std::set<std::string> inodes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // rfind with position 0 is a prefix test; substr(8, size - 9) strips "socket:[" and the
        // closing bracket, so "socket:[1234]" yields "1234".
        if (!error && target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::set<std::string> addresses;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        // Only the tenth column, the inode, is needed; the others are read just to skip past them.
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        // The inode match drops sockets belonging to other processes; "0100007F:1F90" keeps
        // "0100007F".
        if (inodes.count(inode) != 0)
            addresses.insert(local.substr(0, local.find(':')));
    }
    return addresses;
}

TEST(ReliableUdp, StreamsToALoopbackServerListenOnLoopbackOnly) {
    Kit server;
    Kit client;
    const int port = server.kit->Listen("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    ASSERT_EQ(client.kit->Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return client.sink.count(client.sink.streams) == 1; }));
    EXPECT_EQ(own_udp_addresses(), std::set<std::string>{"0100007F"});
}

TEST(ReliableUdp, ConnectWithoutServerReportsAnError) {
    Kit client;
    // Release closes the probe's socket, so nothing answers on the port it was given.
    Kit probe;  // finds a free port, then stops listening there
    const int port = probe.kit->Listen("127.0.0.1", 0);
    probe.kit->Release();
    // Connect returns 0 because the refusal arrives later, through OnStreamConnect with a nonzero
    // error. An unparsable address, by contrast, fails at once with -1.
    ASSERT_EQ(client.kit->Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return client.sink.count(client.sink.errors) == 1; }));
    EXPECT_NE(client.sink.errors[0], 0);
    EXPECT_EQ(client.sink.count(client.sink.streams), 0u);
    EXPECT_EQ(client.kit->Connect("not an address", port), -1);
}

TEST(ReliableUdp, PeerClosingBreaksTheStream) {
    Kit server, client;
    const int port = server.kit->Listen("127.0.0.1", 0);
    ASSERT_EQ(client.kit->Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return server.sink.count(server.sink.streams) == 1; }));
    ASSERT_TRUE(lumo_test::wait_until([&] { return client.sink.count(client.sink.streams) == 1; }));
    server.sink.streams[0]->Close();
    // Closing the server's end must reach the client as OnStreamBroken carrying the same pointer
    // it got on connect. After that, SendMsg returns 0.
    ASSERT_TRUE(lumo_test::wait_until([&] { return client.sink.count(client.sink.broken) == 1; }));
    IUdxTcp* stream = client.sink.broken[0];
    EXPECT_EQ(stream, client.sink.streams[0]);
    const uint8_t byte = 1;
    EXPECT_EQ(stream->SendMsg(&byte, 1), 0);
    stream->Close();
}

}  // namespace
