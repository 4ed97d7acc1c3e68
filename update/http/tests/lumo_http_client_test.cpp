/*
 * Tests lumo_http_client against a local lumo_web_peer: whole bodies for GET and POST, HEAD with
 * length, tag and redirect count, the redirect policy, failing on HTTP errors, connect and timeout
 * codes, resumed downloads with Range, progress and abort, write errors, TLS verification with a
 * given CA file, and two text helpers. Routes, files, redirects and faults are registered on the
 * peer before each request. The peer records every request it receives, so tests can check the
 * method and Range header the client actually sent. Each test gets a fresh peer, client and
 * temporary folder from the fixture.
 */
#include "lumo_http_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumo_test_support.h"
#include "lumo_web_peer.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& data) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(path, std::ios::binary) << data;
}

// Bytes that differ at every position, so that a misplaced piece shows.
std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

class HttpClient : public ::testing::Test {
protected:
    // start must return a positive value, or the test stops before any request.
    void SetUp() override { ASSERT_GT(peer_.start(), 0); }
    // Paths are given without a leading slash; base_url supplies the one between host and path.
    std::string url(const std::string& path) const { return peer_.base_url() + path; }

    lumo_web_peer peer_;
    lumo_http_client client_;
    lumo_test::TempDir dir_;
};

TEST_F(HttpClient, GetCollectsTheWholeBody) {
    const std::string body = pattern(100000);
    peer_.add_route("/big",
                    [&](const lumo_web_request&) { return lumo_web_text_answer(200, body); });
    const lumo_http_response response = client_.get(url("big"));
    EXPECT_EQ(response.code, 0);
    EXPECT_EQ(response.status, 200);
    // EXPECT_TRUE on == keeps a failure from printing both 100000-byte strings.
    EXPECT_TRUE(response.body == body);
    EXPECT_EQ(response.effective_url, url("big"));
    EXPECT_EQ(peer_.received("/big").at(0).method, "GET");
}

TEST_F(HttpClient, PostSendsItsBody) {
    peer_.add_route("/echo", [](const lumo_web_request& request) {
        return lumo_web_text_answer(200, request.method + ":" + request.body);
    });
    EXPECT_EQ(client_.post(url("echo"), "a=1&b=2").body, "POST:a=1&b=2");
    // An empty body is still sent as a POST.
    EXPECT_EQ(client_.post(url("echo"), "").body, "POST:");
}

TEST_F(HttpClient, HeadFollowsRedirectsAndReadsLengthAndTag) {
    peer_.add_file("/files/pkg.deb", pattern(12345));
    peer_.add_redirect("/moved", url("files/pkg.deb"));
    lumo_http_options options;
    // This test turns redirects on; the next test shows that a plain request gets the 302 itself.
    options.max_redirects = 5;
    const lumo_http_response response = client_.head(url("moved"), options);
    EXPECT_EQ(response.code, 0);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_length, 12345);
    EXPECT_EQ(response.etag.size(), 18u);
    EXPECT_EQ(response.etag.front(), '"');
    // The single hop from /moved is counted once.
    EXPECT_EQ(response.redirect_count, 1);
    EXPECT_EQ(response.effective_url, url("files/pkg.deb"));
    EXPECT_EQ(peer_.received("/files/pkg.deb").at(0).method, "HEAD");
    // HEAD brings back no body, even though the file holds 12345 bytes.
    EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpClient, RedirectsAreNotFollowedUnlessAllowedAndNeverToOtherSchemes) {
    peer_.add_file("/files/a", "abc");
    peer_.add_redirect("/moved", url("files/a"));
    peer_.add_redirect("/local", "file:///etc/passwd");
    lumo_http_options options;
    // With failing on HTTP errors turned off, the 302 comes back as a status rather than as an
    // error code.
    options.fail_on_http_error = false;
    EXPECT_EQ(client_.get(url("moved"), options).status, 302);
    options.max_redirects = 5;
    EXPECT_EQ(client_.get(url("moved"), options).body, "abc");
    // Redirects are allowed here, yet the hop to a file: URL is refused and no local file content
    // is returned.
    const lumo_http_response local = client_.get(url("local"), options);
    EXPECT_NE(local.code, 0);
    EXPECT_TRUE(local.body.empty());
    // A file: URL given directly is refused as well.
    EXPECT_NE(client_.get("file:///etc/passwd").code, 0);
}

TEST_F(HttpClient, HttpErrorsFailOnlyWhenAsked) {
    // By default a 404 gives a nonzero code, while the status is still reported.
    lumo_http_response response = client_.get(url("missing"));
    EXPECT_EQ(response.code, 22);
    EXPECT_EQ(response.status, 404);
    lumo_http_options options;
    options.fail_on_http_error = false;
    response = client_.get(url("missing"), options);
    EXPECT_EQ(response.code, 0);
    EXPECT_EQ(response.status, 404);
    // The body is the peer's own text for a missing path.
    EXPECT_EQ(response.body, "not found");
}

TEST_F(HttpClient, NoServerFailsWithTheConnectError) {
    // closed_port gives a port with no listener; status 0 means no HTTP answer was ever read.
    const std::string closed = "http://127.0.0.1:" + std::to_string(lumo_test::closed_port()) + "/";
    const lumo_http_response response = client_.get(closed);
    EXPECT_EQ(response.code, 7);
    EXPECT_EQ(response.status, 0);
}

TEST_F(HttpClient, StalledAnswerEndsWithTheTotalTimeOut) {
    peer_.add_file("/files/slow", pattern(50000));
    lumo_web_fault stall;
    // The peer sends 1000 bytes and then waits 20 s. The 500 ms total limit ends the transfer
    // first, with code 28.
    stall.stall_after_bytes = 1000;
    stall.stall_ms = 20000;
    peer_.set_fault("/files/slow", stall);
    lumo_http_options options;
    options.total_timeout_ms = 500;
    EXPECT_EQ(client_.get(url("files/slow"), options).code, 28);
}

TEST_F(HttpClient, DownloadResumesFromThePartialFileWithRange) {
    const std::string data = pattern(70000);
    peer_.add_file("/files/pkg.deb", data);
    const std::string target = dir_.file("pkg.deb");
    // 25000 bytes are already on disk, so the client must ask for bytes=25000- and append the
    // 45000 bytes of the 206 answer, giving 70000.
    write_file(target, data.substr(0, 25000));
    const lumo_http_response response = client_.download(url("files/pkg.deb"), target);
    EXPECT_EQ(response.code, 0);
    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(response.bytes_written, 45000);
    EXPECT_TRUE(read_file(target) == data);
    EXPECT_EQ(peer_.received("/files/pkg.deb").at(0).header("range"), "bytes=25000-");
}

TEST_F(HttpClient, DownloadOfANewFileAsksForNoRange) {
    const std::string data = pattern(3000);
    peer_.add_file("/files/a", data);
    const std::string target = dir_.file("a");
    EXPECT_EQ(client_.download(url("files/a"), target).status, 200);
    EXPECT_TRUE(read_file(target) == data);
    // An absent header reads as an empty string.
    EXPECT_EQ(peer_.received("/files/a").at(0).header("range"), "");
}

TEST_F(HttpClient, ServerIgnoringTheRangeStartsTheFileOver) {
    const std::string data = pattern(40000);
    peer_.add_route("/whole",
                    [&](const lumo_web_request&) { return lumo_web_text_answer(200, data); });
    const std::string target = dir_.file("whole");
    write_file(target, data.substr(0, 10000));
    const lumo_http_response response = client_.download(url("whole"), target);
    EXPECT_EQ(response.code, 0);
    EXPECT_EQ(response.status, 200);
    // The 10000 stale bytes must be replaced, not kept: appending would give 50000 bytes.
    EXPECT_TRUE(read_file(target) == data);
}

TEST_F(HttpClient, ProgressCountsTheResumedPartAndCanAbort) {
    const std::string data = pattern(200000);
    peer_.add_file("/files/p", data);
    const std::string target = dir_.file("p");
    write_file(target, data.substr(0, 50000));
    std::vector<std::pair<int64_t, int64_t>> calls;
    lumo_http_options options;
    options.on_progress = [&](int64_t done, int64_t total) {
        calls.emplace_back(done, total);
        return true;
    };
    ASSERT_EQ(client_.download(url("files/p"), target, options).code, 0);
    ASSERT_FALSE(calls.empty());
    // done already includes the 50000 bytes that were on disk, and the last call reports 200000 of
    // 200000, so the total covers the whole file, not just the missing part.
    EXPECT_GE(calls.front().first, 50000);
    EXPECT_EQ(calls.back(), std::make_pair(int64_t{200000}, int64_t{200000}));

    const std::string second = dir_.file("p2");
    // A progress call that returns false ends the download with code 42.
    options.on_progress = [](int64_t, int64_t) { return false; };
    EXPECT_EQ(client_.download(url("files/p"), second, options).code, 42);
}

TEST_F(HttpClient, UnwritableTargetFailsWithTheWriteError) {
    peer_.add_file("/files/a", "abc");
    // A target inside a missing folder cannot be created, so the download fails with the client's
    // write error code.
    EXPECT_EQ(client_.download(url("files/a"), dir_.file("no/such/folder/a")).code, 23);
}

TEST(HttpTls, PeerCertificateIsVerified) {
    // The certificate and key come from the source tree, so the test runs from any build folder.
    const std::filesystem::path data = lumo_test::source_dir() / "update/http/tests/data";
    lumo_web_peer peer;
    ASSERT_GT(peer.start_tls(read_file((data / "peer_cert.pem").string()),
                             read_file((data / "peer_key.pem").string())),
              0);
    peer.add_route("/hello",
                   [](const lumo_web_request&) { return lumo_web_text_answer(200, "hi"); });
    lumo_http_client client;
    const lumo_http_response untrusted = client.get(peer.base_url() + "hello");
    EXPECT_EQ(untrusted.code, 60);  // the peer's certificate is not trusted
    EXPECT_TRUE(untrusted.body.empty());
    lumo_http_options options;
    // Naming the peer's own certificate as the CA file makes the same request pass verification.
    options.ca_file = (data / "peer_cert.pem").string();
    const lumo_http_response trusted = client.get(peer.base_url() + "hello", options);
    EXPECT_EQ(trusted.code, 0);
    EXPECT_EQ(trusted.body, "hi");
}

TEST(HttpText, TokenValuesAreMasked) {
    // Only a query parameter named exactly token is masked: mytoken keeps its value, and a bare
    // "token=" with no URL around it is masked too.
    const struct {
        const char* url;
        const char* masked;
    } cases[] = {
        {"http://h/uploads/downGift?file=x&token=abc123",
         "http://h/uploads/downGift?file=x&token=***"},
        {"http://h/a?token=abc&file=y", "http://h/a?token=***&file=y"},
        {"http://h/a?mytoken=abc", "http://h/a?mytoken=abc"},
        {"http://h/a?file=b", "http://h/a?file=b"},
        {"token=s3cret", "token=***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(lumo_http_mask_secrets(c.url), c.masked);
    }
}

TEST(HttpText, ArgumentEncodingKeepsOnlyTheUnreservedBytes) {
    const struct {
        // Letters, digits and . _ - * pass unchanged; every other byte, including ~, + and bytes
        // above 0x7F, becomes % and two upper-case hex digits; empty input stays empty.
        std::string text;
        std::string encoded;
    } cases[] = {
        {"http://cdn.example.com/a b/Lumo_setup-v2.0*.deb?x=1&y=%",
         "http%3A%2F%2Fcdn.example.com%2Fa%20b%2FLumo_setup-v2.0*.deb%3Fx%3D1%26y%3D%25"},
        {"AZaz09._-*", "AZaz09._-*"},
        {"~+\xe4\xb8\xad", "%7E%2B%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lumo_http_encode_argument(c.text), c.encoded);
    }
}

}  // namespace
