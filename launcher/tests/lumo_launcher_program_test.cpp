// LumoLive as a program: offline (no web host), with its install folder from the registry.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lumo_launcher_wire.h"
#include "lumo_named_object.h"
#include "lumo_process.h"
#include "lumo_registry.h"
#include "lumo_test_support.h"

namespace {

namespace fs = std::filesystem;

// Connects to the launcher (retrying while it starts), asks for the assistant, returns the
// answer's status or -1.
int ask_for_assistant(uint16_t port) {
    // Status stays -1 unless a full 20-byte answer arrives.
    int status = -1;
    // wait_until repeats this only while connect fails, that is, until the program listens. Once
    // connected, the attempt counts as done whatever the answer.
    lumo_test::wait_until([&] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return false;
        }
        MsgHead head{};
        uint8_t bytes[LUMO_LAUNCHER_HEAD_BYTES];
        // An all-zero header is message id 0, the page request.
        lumo_launcher_encode_head(head, bytes);
        send(fd, bytes, sizeof bytes, MSG_NOSIGNAL);
        size_t got = 0;
        pollfd p{fd, POLLIN, 0};
        while (got < sizeof bytes && poll(&p, 1, 30000) == 1) {
            const ssize_t n = recv(fd, bytes + got, sizeof bytes - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        close(fd);
        if (got == sizeof bytes)
            status = static_cast<int>(lumo_launcher_decode_head(bytes).status);
        return true;
    });
    return status;
}

TEST(LauncherProgram, OfflineStartServesPagesAndTheExitEventEndsIt) {
    lumo_test::TempDir home, install;
    // A per-process namespace keeps the named exit event apart from other runs; the data and
    // config folders point into the temporary home.
    setenv("LUMO_OBJECT_NAMESPACE", ("live-" + std::to_string(getpid())).c_str(), 1);
    setenv("LUMO_DATA_HOME", home.file("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    const uint16_t port = lumo_test::closed_port();
    setenv("LUMO_LAUNCHER_PORT", std::to_string(port).c_str(), 1);
    fs::create_directories(home.file("data"));
    // The web host in version.conf is a port from closed_port, so no web host answers and
    // lumosn.eac must stay absent.
    std::ofstream(home.file("data/version.conf"))
        << "127.0.0.1:" << lumo_test::closed_port() << "\nrelease";
    // The install location ends in "/" because the launcher joins program and file names straight
    // onto it.
    ASSERT_EQ(lumo_reg_set_string(LUMO_REG_KEY_HALV, LUMO_REG_VALUE_LOCATION,
                                  install.path().string() + "/"),
              0);
    // live_timeout 1 gives 10 checks, and /bin/true as the assistant exits without connecting, so
    // the page must get status 2 after about a second.
    std::ofstream(install.file("media_param.conf")) << "live_timeout 1\n";
    fs::copy_file("/bin/true", install.file("LumoAssistant"));
    lumo_named_event exit_event;
    ASSERT_TRUE(lumo_open_ok(exit_event.open_or_create("Global\\lumo_exit", true, false)));

    lumo_process_options options;
    options.detached = false;
    pid_t live = -1;
    ASSERT_EQ(lumo_start_process(LUMO_LIVE_PROGRAM, {}, options, &live), 0);
    EXPECT_EQ(ask_for_assistant(port), 2);
    EXPECT_FALSE(fs::exists(home.file("data/lumosn.eac")));
    // Setting the exit event must end the program with code 0 within the wait's limit.
    exit_event.set();
    int code = -100;
    ASSERT_EQ(lumo_wait_process(live, 60000, &code), 0);
    EXPECT_EQ(code, 0);
    unsetenv("LUMO_OBJECT_NAMESPACE");
}

}  // namespace
