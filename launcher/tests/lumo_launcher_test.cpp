/*
 * Tests the launcher's wire helpers, the launcher itself over real loopback sockets, and the two
 * helper threads. The Launcher fixture runs run() on its own thread with port 0 and an install
 * folder whose assistant is a copy of /bin/true, which exits at once and never connects. Tests
 * play the page and the assistant through client objects. live_timeout in media_param.conf sets
 * how long a page waits, one second unless a test changes it.
 */
#include "lumo_launcher.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "lumo_launcher_helpers.h"
#include "lumo_launcher_wire.h"
#include "lumo_process.h"
#include "lumo_test_support.h"
#include "lumo_web_peer.h"

namespace {

namespace fs = std::filesystem;

// A test client of the launcher's port.
class client {
public:
    // Connects in the constructor; connected() reports whether it worked, so tests can check
    // refused connections.
    explicit client(uint16_t port, const char* host = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, host, &address.sin_addr);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~client() { close(fd_); }
    bool connected() const { return connected_; }
    void send_bytes(const void* data, size_t size) {
        ASSERT_EQ(send(fd_, data, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
    }
    void send_head(uint32_t msg_id) {
        MsgHead head{};
        head.msg_id = msg_id;
        uint8_t bytes[LUMO_LAUNCHER_HEAD_BYTES];
        lumo_launcher_encode_head(head, bytes);
        send_bytes(bytes, sizeof bytes);
    }
    // Reads exactly size bytes within the limit; empty when the connection ends first.
    std::string read_bytes(size_t size, int limit_ms = 30000) {
        std::string data;
        while (data.size() < size) {
            pollfd p{fd_, POLLIN, 0};
            // A time-out or poll error gives an empty string, as does the connection ending.
            if (poll(&p, 1, limit_ms) <= 0)
                return std::string();
            char buffer[256];
            // Never asks for more than is still missing, so bytes after the wanted ones stay for
            // the next read.
            const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, size - data.size()), 0);
            if (n <= 0)
                return std::string();
            data.append(buffer, static_cast<size_t>(n));
        }
        return data;
    }
    // The status of the launcher's answer, -1 when none came.
    int read_answer(int limit_ms = 30000) {
        const std::string bytes = read_bytes(LUMO_LAUNCHER_HEAD_BYTES, limit_ms);
        if (bytes.size() != LUMO_LAUNCHER_HEAD_BYTES)
            return -1;
        const MsgHead head =
            lumo_launcher_decode_head(reinterpret_cast<const uint8_t*>(bytes.data()));
        // Only a message with id 0, the launcher's answer, yields a status.
        return head.msg_id == 0 ? static_cast<int>(head.status) : -1;
    }
    bool closed_by_peer(int limit_ms = 30000) {
        pollfd p{fd_, POLLIN, 0};
        char byte;
        // True when the socket becomes readable and recv then reports end or an error, meaning the
        // launcher closed or shut down its side.
        return poll(&p, 1, limit_ms) == 1 && recv(fd_, &byte, 1, 0) <= 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST(LauncherWire, PolicyAndHeaderBytes) {
    EXPECT_EQ(std::string(LUMO_LAUNCHER_POLICY).size() + 1, 165u);
    EXPECT_EQ(
        std::string(LUMO_LAUNCHER_POLICY).rfind("<?xml version='1.0'?> <cross-domain-policy>", 0),
        0u);
    // The first two words come first in memory, then msg_id, status and data_len; each word goes
    // out big-endian.
    MsgHead head{7, 8, 1, 2, 3};
    uint8_t bytes[20];
    lumo_launcher_encode_head(head, bytes);
    const uint8_t expected[20] = {0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    EXPECT_EQ(std::memcmp(bytes, expected, 20), 0);
    const MsgHead back = lumo_launcher_decode_head(bytes);
    EXPECT_EQ(back.msg_id, 1u);
    EXPECT_EQ(back.status, 2u);
    EXPECT_EQ(back.data_len, 3u);
}

TEST(LauncherWire, LiveTimeoutDecidesTheChecks) {
    const std::string ten_lines =
        "hevc_br 800\nlocal_h264_br 800\nremote_h264_br 600\nsmall_h264_br 200\nhevc_gop 50\n"
        "local_h264_gop 50\nremote_h264_gop 50\nframe_rate 25\nforce_h264 1\nlive_timeout ";
    lumo_test::TempDir dir;
    const std::string install = dir.path().string() + "/";
    // With no conf file the default of 200 checks applies.
    EXPECT_EQ(lumo_launch_wait_checks(install), 200);
    const struct {
        std::string value;
        int checks;
    } cases[] = {{"5\n", 50}, {"0\n", 200}, {"1", 10}, {"x\n", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::ofstream(dir.file("media_param.conf")) << ten_lines << c.value;
        EXPECT_EQ(lumo_launch_wait_checks(install), c.checks);
    }
}

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash is needed because the launcher appends file names directly to
        // install_dir.
        install_ = dir_.path().string() + "/";
        fs::copy_file("/bin/true", dir_.file("LumoAssistant"));
        set_live_timeout(1);
    }
    void TearDown() override {
        // The launcher is stopped before the loop thread is joined, since run() keeps polling
        // until it is stopped.
        if (launcher_)
            launcher_->stop();
        if (loop_.joinable())
            loop_.join();
    }
    void set_live_timeout(int seconds) {
        std::ofstream(dir_.file("media_param.conf")) << "live_timeout " << seconds << "\n";
    }
    void start() {
        lumo_launcher_config config;
        // Port 0 lets the system choose; tests read the chosen port with port().
        config.port = 0;
        config.install_dir = install_;
        launcher_ = std::make_unique<lumo_launcher>(config);
        ASSERT_EQ(launcher_->listen(), 0);
        loop_ = std::thread([this] { launcher_->run(); });
    }
    void connect_assistant(client& assistant) {
        ASSERT_TRUE(assistant.connected());
        assistant.send_head(LUMO_LAUNCH_SERVICE_UP);
        // The header is read on the loop thread, so the test waits until the launcher holds the
        // assistant.
        ASSERT_TRUE(lumo_test::wait_until([&] { return launcher_->assistant_connected(); }));
    }

    lumo_test::TempDir dir_;
    std::string install_;
    std::unique_ptr<lumo_launcher> launcher_;
    std::thread loop_;
};

TEST_F(Launcher, ListensOnTheLoopbackAddressOnly) {
    start();
    EXPECT_TRUE(client(launcher_->port()).connected());
    EXPECT_FALSE(client(launcher_->port(), "127.0.0.2").connected());
}

TEST_F(Launcher, PolicyThenPageRequestOnOneConnection) {
    start();
    client assistant(launcher_->port());
    connect_assistant(assistant);
    client page(launcher_->port());
    const char request[] = "<policy-file-request/>";
    static_assert(sizeof request == LUMO_POLICY_REQUEST_BYTES);
    // The request goes out with its NUL, 23 bytes, and the page gets the 165-byte policy. Its
    // header on the same connection is then answered with 1, because an assistant is already held,
    // so nothing is started.
    page.send_bytes(request, sizeof request);
    EXPECT_EQ(page.read_bytes(LUMO_LAUNCHER_POLICY_BYTES),
              std::string(LUMO_LAUNCHER_POLICY, LUMO_LAUNCHER_POLICY_BYTES));
    page.send_head(LUMO_LAUNCH_PAGE_REQUEST);
    EXPECT_EQ(page.read_answer(), 1);
    EXPECT_EQ(launcher_->assistant_starts(), 0);
}

TEST_F(Launcher, HeaderArrivingInOneBytePiecesIsReadWhole) {
    start();
    client assistant(launcher_->port());
    MsgHead head{};
    head.msg_id = LUMO_LAUNCH_SERVICE_UP;
    uint8_t bytes[LUMO_LAUNCHER_HEAD_BYTES];
    lumo_launcher_encode_head(head, bytes);
    // Twenty one-byte sends 20 ms apart check that read_exact gathers a header that arrives in
    // pieces.
    for (uint8_t byte : bytes) {
        assistant.send_bytes(&byte, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(lumo_test::wait_until([&] { return launcher_->assistant_connected(); }));
}

TEST_F(Launcher, AssistantThatNeverConnectsGivesStatusTwo) {
    start();
    client page(launcher_->port());
    page.send_head(LUMO_LAUNCH_PAGE_REQUEST);
    // With no assistant the launcher starts the program once and, after 10 checks of 100 ms each,
    // answers 2.
    EXPECT_EQ(page.read_answer(), 2);
    EXPECT_EQ(launcher_->assistant_starts(), 1);
}

TEST_F(Launcher, AssistantConnectingWhileThePageWaitsGivesStatusOne) {
    // 60 seconds gives 600 checks, so the page is still waiting when the assistant connects, and
    // it gets 1 on the next check.
    set_live_timeout(60);
    start();
    client page(launcher_->port());
    page.send_head(LUMO_LAUNCH_PAGE_REQUEST);
    ASSERT_TRUE(lumo_test::wait_until([&] { return launcher_->assistant_starts() == 1; }));
    client assistant(launcher_->port());
    connect_assistant(assistant);
    EXPECT_EQ(page.read_answer(), 1);
}

TEST_F(Launcher, NewerPageReplacesTheOlderAndEachGetsItsOwnAnswer) {
    set_live_timeout(60);
    start();
    client first(launcher_->port());
    first.send_head(LUMO_LAUNCH_PAGE_REQUEST);
    ASSERT_TRUE(lumo_test::wait_until([&] { return launcher_->assistant_starts() == 1; }));
    client second(launcher_->port());
    second.send_head(LUMO_LAUNCH_PAGE_REQUEST);
    // The first page's socket is shut down when the second request arrives; only the second page
    // gets an answer.
    EXPECT_TRUE(first.closed_by_peer());
    client assistant(launcher_->port());
    connect_assistant(assistant);
    EXPECT_EQ(second.read_answer(), 1);
}

TEST_F(Launcher, UnknownMessageClosesTheConnection) {
    start();
    client stranger(launcher_->port());
    // Id 77 is neither a page request nor service-up, so the connection is dropped and closed.
    stranger.send_head(77);
    EXPECT_TRUE(stranger.closed_by_peer());
    EXPECT_FALSE(launcher_->assistant_connected());
}

TEST_F(Launcher, ClosedAssistantConnectionIsForgotten) {
    start();
    {
        client assistant(launcher_->port());
        connect_assistant(assistant);
    }
    // Closing the client makes the held socket readable with end of stream; drain then forgets it.
    EXPECT_TRUE(lumo_test::wait_until([&] { return !launcher_->assistant_connected(); }));
}

TEST(UpdaterStarter, StartsTheUpdaterOnlyWhileNoneRuns) {
    lumo_test::TempDir dir;
    const std::string updater = dir.file("LumoUpdateStandIn");
    fs::copy_file("/bin/sleep", updater);
    lumo_process_options options;
    options.detached = false;
    pid_t running = -1;
    // A process with the same file name is already running, so over 300 ms, about six periods of
    // 50 ms, nothing is started.
    ASSERT_EQ(lumo_start_process(updater, {"30"}, options, &running), 0);
    lumo_updater_starter starter;
    ASSERT_EQ(starter.start(updater, 50), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(starter.starts(), 0);
    kill(running, SIGTERM);
    lumo_wait_process(running, 20000);
    // "sleep" without arguments ends at once, so the starter starts it again and again.
    EXPECT_TRUE(lumo_test::wait_until([&] { return starter.starts() >= 2; }));
    starter.stop();
}

TEST(IdentityKeeper, KeepsAskingUntilTheWebHostAnswers) {
    lumo_test::TempDir data;
    const uint16_t port = lumo_test::closed_port();
    lumo_identity_keeper keeper;
    // The web host is a closed port for the first 1.5 s, so no identity is obtained. Once the peer
    // listens on that port, a later retry gets the id.
    ASSERT_EQ(keeper.start(data.path().string() + "/", "127.0.0.1:" + std::to_string(port)), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(keeper.has_identity());
    lumo_web_peer peer;
    peer.set_machine_id("00112233445566778899aabbccddeeff");
    ASSERT_EQ(peer.start(port), port);
    EXPECT_TRUE(
        lumo_test::wait_until([&] { return keeper.has_identity(); }, std::chrono::seconds(60)));
    std::ifstream in(data.file("lumosn.eac"));
    std::string id;
    in >> id;
    // The file must hold exactly the id the peer served.
    EXPECT_EQ(id, "00112233445566778899aabbccddeeff");
}

}  // namespace
