/*
 * Tests the gift server end to end over raw TCP against a temporary data folder. The folder holds
 * a scrambled gift, a plain gift, a preview and a symlink pointing outside "gifts". The fixture
 * starts the server on a free port and wires its sync semaphore so the tests can observe
 * missing-gift requests. raw_connection sends targets unaltered, so dot segments and encoded
 * separators reach the server as written. The last test checks the path splitting and content
 * types directly.
 */
#include "lumo_gift_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumo_effect_res.h"
#include "lumo_gift_request.h"
#include "lumo_test_data.h"
#include "lumo_test_support.h"

namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

struct http_answer {
    int status = 0;
    std::string headers;
    std::string body;
};

// A client on one TCP connection that sends request lines exactly as given (no clean-up of
// "..", as a browser or libcurl would do) and reads answers with Content-Length.
class raw_connection {
public:
    // A failed connect is only recorded. The 30 s receive timeout makes a missing answer fail the
    // test instead of hanging it.
    explicit raw_connection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval limit{30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~raw_connection() { close(fd_); }
    bool connected() const { return connected_; }

    http_answer get(const std::string& target) {
        // Keep-alive lets several gets share one connection. pending_ keeps any bytes received
        // beyond one answer for the next.
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
        http_answer answer;
        if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
            return answer;
        size_t header_end;
        while ((header_end = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!receive())
                return answer;
        }
        // Keeping the final header's CRLF lets header_value find the end of the last header too.
        answer.headers = pending_.substr(0, header_end + 2);
        pending_.erase(0, header_end + 4);
        // Offset 9 skips "HTTP/1.1 " to reach the status code.
        answer.status = std::atoi(answer.headers.c_str() + 9);
        // Searched in lower case because the header's capitalisation is not fixed. 15 is the
        // length of "content-length:"; with no such header the body is taken as empty.
        const size_t length_at = lower(answer.headers).find("content-length:");
        const size_t length =
            length_at == std::string::npos
                ? 0
                : std::strtoul(answer.headers.c_str() + length_at + 15, nullptr, 10);
        while (pending_.size() < length) {
            if (!receive())
                return answer;
        }
        answer.body = pending_.substr(0, length);
        pending_.erase(0, length);
        return answer;
    }

private:
    static std::string lower(std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    bool receive() {
        char buffer[65536];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

// The match is case-sensitive and needs the exact "Name: " form.
std::string header_value(const http_answer& answer, const std::string& name) {
    const size_t at = answer.headers.find(name + ": ");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + name.size() + 2;
    return answer.headers.substr(start, answer.headers.find("\r\n", start) - start);
}

class GiftServer : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"gifts", "png_flv"})
            fs::create_directories(data_.path() / folder);
        // A big gift stored scrambled: 4k + 3 bytes of content, several pieces long.
        write_file(data_.file("plain.bin"), big_);
        ASSERT_TRUE(lumo_scramble_file(data_.file("plain.bin"), data_.file("gifts/rose_big.flv")));
        fs::remove(data_.file("plain.bin"));
        write_file(data_.file("gifts/heart.png"), small_);
        write_file(data_.file("png_flv/lily_swf.flv"), preview_);
        write_file(data_.file("res.db"), "secret store");
        // The link lies inside "gifts" but resolves to res.db outside it, so the server must
        // refuse it.
        fs::create_symlink(data_.file("res.db"), data_.file("gifts/escape.flv"));
        context_.data_dir = data_.path().string() + "/";
        context_.sync_wakeup = &wakeup_;
        // 0 makes the server bind any free port, which port() then reports.
        context_.gift_server_port = 0;
        ASSERT_EQ(server_.prepare(context_), 0);
        ASSERT_EQ(server_.start(), 0);
        ASSERT_GT(server_.port(), 0);
    }

    lumo_test::TempDir data_;
    // That is 320003 bytes: five 64 KiB pieces (4 × 65536 = 262144, plus 57859 in the last).
    // 320003 mod 4 = 3, which exercises the plain tail.
    const std::string big_ = lumo_test::random_bytes(4 * 80000 + 3, 1);
    const std::string small_ = lumo_test::random_bytes(5000, 2);
    const std::string preview_ = lumo_test::random_bytes(7001, 3);
    lumo_thread_sem wakeup_;
    lumo_update_context context_;
    lumo_gift_server server_;
};

// Running every case over one connection also checks that keep-alive works after streamed and
// fixed answers.
TEST_F(GiftServer, AnswersItsRoutesOnOneConnection) {
    raw_connection connection(server_.port());
    ASSERT_TRUE(connection.connected());
    struct route_case {
        const char* target;
        int status;
        std::string body;
        const char* type;
    } cases[] = {
        {"/crossdomain.xml", 200, kLumoGiftPolicy, "text/xml"},
        {"/1.xml", 200, "<xml>hello world, lumohttpd-1.0.0</xml>", "text/xml"},
        {"/rose_big.flv", 200, big_, "video/x-flv"},            // unscrambled on the way out
        {"/room/7/heart.png", 200, small_, "image/png"},        // the last segment names it
        {"/gifts/lily1234.flv", 200, preview_, "video/x-flv"},  // the preview of png_flv/
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const http_answer answer = connection.get(c.target);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(header_value(answer, "Content-Type"), c.type);
    }
    // Only the preview's request found its gift missing and asked for a synchronisation.
    EXPECT_TRUE(wakeup_.lock(0));
    EXPECT_FALSE(wakeup_.lock(0));
}

TEST_F(GiftServer, AMissingGiftIsNotFoundAndStartsASynchronisation) {
    raw_connection connection(server_.port());
    // "tulip_big.flv" is missing from "gifts". Its preview name, "tulip" + "_swf.flv", is missing
    // too, so the answer is 404 after the sync wakeup has been unlocked.
    const http_answer answer = connection.get("/tulip_big.flv");
    EXPECT_EQ(answer.status, 404);
    EXPECT_TRUE(wakeup_.lock(0));
    // The connection still serves.
    EXPECT_EQ(connection.get("/heart.png").body, small_);
}

TEST_F(GiftServer, RequestsStayInsideTheirFolders) {
    const char* attempts[] = {
        "/../res.db",
        "/gifts/../../res.db",
        "/%2e%2e%2fres.db",
        "/%2e%2e/res.db",
        "/..%2f..%2fres.db",
        "/gifts/%2e%2e",
        "//etc/passwd",
        "/escape.flv",
        "/a%5c..%5cres.db",
        "/abc",
        "/",
        "/%01rose_big.flv",
        "/gifts/.",
    };
    // Each attempt gets a fresh connection, since a rejected request may close it.
    for (const char* target : attempts) {
        SCOPED_TRACE(target);
        raw_connection connection(server_.port());
        const http_answer answer = connection.get(target);
        // 400 is accepted because the library may reject a malformed target before answer runs.
        EXPECT_TRUE(answer.status == 404 || answer.status == 400) << answer.status;
        // No answer may carry any part of res.db's content.
        EXPECT_EQ(answer.body.find("secret"), std::string::npos);
    }
}

TEST(GiftRequest, SegmentsAndContentTypes) {
    // Leading and doubled slashes yield no empty segments.
    EXPECT_EQ(lumo_gift_path_segments("/a//b/c.flv"),
              (std::vector<std::string>{"a", "b", "c.flv"}));
    EXPECT_TRUE(lumo_gift_path_segments("/").empty());
    EXPECT_EQ(lumo_gift_content_type("swf"), "application/x-shockwave-flash");
    EXPECT_EQ(lumo_gift_content_type("weird"), "application/octet-stream");
}

}  // namespace
