/*
 * Tests lumo_live_monitor with a launcher script that appends one line to a file per start, so the
 * line count is the start count. The cases cover repeated launches while the port is unreachable,
 * the header the monitor sends on connecting, a restart and reconnect after a header announcing
 * too much, and a launcher that does not exist.
 */
#include "lumo_live_monitor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "lumo_network.h"
#include "lumo_page_codec.h"
#include "lumo_test_support.h"

namespace {

// A stand-in launcher: a script that appends one line per start to a file.
class LiveMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        starts_file_ = dir_.file("starts.txt");
        launcher_ = dir_.file("LumoLive");
        std::ofstream script(launcher_);
        // The file path is single-quoted inside the script, and chmod 0755 below makes the script
        // executable.
        script << "#!/bin/sh\necho start >> '" << starts_file_ << "'\n";
        script.close();
        chmod(launcher_.c_str(), 0755);
    }

    // A file that was never created counts as zero starts.
    int starts() const {
        std::ifstream in(starts_file_);
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        return lines;
    }

    lumo_test::TempDir dir_;
    std::string starts_file_;
    std::string launcher_;
};

}  // namespace

TEST_F(LiveMonitorTest, StartsTheLauncherAgainWhileThePortIsUnreachable) {
    // Nothing listens on this port, so every connect fails and the monitor keeps launching; the
    // test waits for three starts.
    lumo_live_monitor monitor(launcher_, lumo_test::closed_port());
    ASSERT_TRUE(lumo_test::wait_until([&] { return starts() >= 3; }));
    monitor.stop();
    EXPECT_GE(monitor.launcher_starts(), 3);
}

TEST_F(LiveMonitorTest, AnnouncesItselfAndRestartsTheLauncherWhenTheConnectionBreaks) {
    // Loopback, port 0 for a free port, and a backlog of 4.
    const int listen_fd = lumo_tcp_listen(LUMO_LOOPBACK, 0, 4);
    ASSERT_GE(listen_fd, 0);
    lumo_live_monitor monitor(launcher_, lumo_local_port(listen_fd));

    const int first = accept(listen_fd, nullptr, nullptr);
    ASSERT_GE(first, 0);
    // The timeouts make a missing message fail the test instead of hanging it.
    lumo_set_timeouts(first, 20000, 20000);
    uint8_t head[LUMO_HEAD_BYTES];
    ASSERT_EQ(1, lumo_recv_all(first, head, sizeof head));
    const MsgHead announced = lumo_decode_head(head);
    // On connecting, the monitor sends a header with msg_id 1 and no payload. The port was
    // reachable, so nothing was launched.
    EXPECT_EQ(1u, announced.msg_id);
    EXPECT_EQ(0u, announced.data_len);
    EXPECT_EQ(0, starts());

    // A header announcing too much counts as a broken launcher: restart and reconnect.
    lumo_encode_head(MsgHead{0, 0, 0, 0, 40000}, head);
    ASSERT_EQ(0, lumo_send_all(first, head, sizeof head));
    ASSERT_TRUE(lumo_test::wait_until([&] { return starts() >= 1; }));
    // After the restart the monitor connects again and sends the same msg_id 1 header.
    const int second = accept(listen_fd, nullptr, nullptr);
    ASSERT_GE(second, 0);
    lumo_set_timeouts(second, 20000, 20000);
    ASSERT_EQ(1, lumo_recv_all(second, head, sizeof head));
    EXPECT_EQ(1u, lumo_decode_head(head).msg_id);

    monitor.stop();
    // The sockets are closed only after stop(), so the monitor sees no broken connection from
    // these closes.
    lumo_close_socket(first);
    lumo_close_socket(second);
    lumo_close_socket(listen_fd);
}

TEST_F(LiveMonitorTest, MissingLauncherIsNotFatal) {
    lumo_live_monitor monitor(dir_.file("no-such-launcher"), lumo_test::closed_port());
    ASSERT_TRUE(lumo_test::wait_until([&] { return monitor.launcher_attempts() >= 3; }));
    monitor.stop();
    // Attempts keep rising while starts stay at 0, and the monitor keeps running.
    EXPECT_EQ(0, monitor.launcher_starts());
}
