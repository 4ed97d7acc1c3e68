/*
 * gtest cases for the machine identity and version.conf. They parse sample replies, fetch from a
 * local lumo_web_peer and then read the cached file. They also cover attempts running out against
 * a closed port, cancelling the wait between attempts, and creating and reading version.conf.
 */
#include "lumo_machine_id.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumo_test_support.h"
#include "lumo_web_peer.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The good case embeds a 32-character identity after HTTP headers. A too-short value, text with no
// "id" and an empty reply all give an empty string.
TEST(MachineId, TakenFiveCharactersAfterTheFirstId) {
    const std::string id = "0123456789abcdef0123456789ABCDEF";
    struct Case {
        std::string reply;
        std::string expected;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n{\"id\":\"" + id + "\"}", id},
        {"{\"id\":\"short\"}", ""},
        {"no identity here", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(lumo_machine_id_from_reply(c.reply), c.expected);
    }
}

// The second call must come from "lumosn.eac": the peer counts exactly one identity request.
TEST(MachineId, FetchedOnceThenReadFromTheFile) {
    lumo_web_peer peer;
    const int port = peer.start();
    ASSERT_GT(port, 0);
    const std::string id = "fedcba9876543210fedcba9876543210";
    peer.set_machine_id(id);
    lumo_test::TempDir data;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(lumo_obtain_machine_id(data.path().string(), host), id);
    EXPECT_EQ(read_file(data.file("lumosn.eac")), id);
    EXPECT_EQ(lumo_obtain_machine_id(data.path().string(), host), id);
    EXPECT_EQ(peer.machine_id_requests(), 1);
}

// Both attempts fail on a port nothing listens on, 10 ms apart. No file is left behind, so a later
// start tries the network again.
TEST(MachineId, NoServerGivesAnEmptyIdentityAfterItsAttempts) {
    lumo_test::TempDir data;
    lumo_machine_id_fetch fetch;
    fetch.attempts = 2;
    fetch.interval_ms = 10;
    const std::string host = "127.0.0.1:" + std::to_string(lumo_test::closed_port());
    EXPECT_EQ(lumo_obtain_machine_id(data.path().string(), host, fetch), "");
    EXPECT_FALSE(fs::exists(data.file("lumosn.eac")));
}

TEST(MachineId, CancelEndsTheWaitBetweenAttempts) {
    lumo_test::TempDir data;
    lumo_thread_sem cancel;
    lumo_machine_id_fetch fetch;
    // Without cancellation, this interval alone would take a minute, far over the 30-second bound
    // checked below.
    fetch.interval_ms = 60000;
    fetch.cancel = &cancel;
    cancel.unlock();  // cancelled before the first wait: one attempt, then give up
    const std::string host = "127.0.0.1:" + std::to_string(lumo_test::closed_port());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(lumo_obtain_machine_id(data.path().string(), host, fetch), "");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}

// The first call creates the file with exactly "<default host>\nrelease". The cases then check
// that CRLF is stripped, that an empty first line falls back, and that a 100-character host and a
// 12-character kind both fall back.
TEST(VersionConf, CreatedWithDefaultsThenRead) {
    lumo_test::TempDir data;
    lumo_version_conf conf = lumo_load_version_conf(data.path().string());
    EXPECT_EQ(conf.web_host, kLumoDefaultWebHost);
    EXPECT_EQ(conf.build_kind, "release");
    EXPECT_EQ(read_file(data.file("version.conf")), std::string(kLumoDefaultWebHost) + "\nrelease");

    struct Case {
        std::string content, host, kind;
    } cases[] = {
        {"127.0.0.1:8080\r\ndebug\r\n", "127.0.0.1:8080", "debug"},
        {"\nrelease", kLumoDefaultWebHost, "release"},
        {std::string(100, 'h') + "\ntwelve_chars", kLumoDefaultWebHost, "release"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream(data.file("version.conf"), std::ios::binary) << c.content;
        conf = lumo_load_version_conf(data.path().string());
        EXPECT_EQ(conf.web_host, c.host);
        EXPECT_EQ(conf.build_kind, c.kind);
    }
}

}  // namespace
