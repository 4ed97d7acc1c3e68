/*
 * Tests lumo_http_fetch and lumo_http_probe against a local lumo_web_peer that injects faults: cut
 * connections, stalls, a no-content answer, an already complete file, a stop flag and a target
 * that cannot be opened. The fixture serves 300000 pattern bytes at /files/pkg.deb and prepares a
 * request with that expected length and a 10 ms retry pause. The peer counts and records each
 * request, so tests check how many attempts the retry loop made and which Range each attempt asked
 * for.
 */
#include "lumo_http_fetch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lumo_log.h"
#include "lumo_test_support.h"
#include "lumo_web_peer.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 13 + i / 241) & 0xFF);
    return data;
}

class HttpFetch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(peer_.start(), 0);
        peer_.add_file("/files/pkg.deb", data_);
        request_.url = peer_.base_url() + "files/pkg.deb";
        request_.target = dir_.file("pkg.deb");
        request_.expected_length = static_cast<int64_t>(data_.size());
        // A short pause keeps the tests that retry fast.
        request_.retry_pause_ms = 10;
    }

    // Declared first, so it is built before SetUp hands it to the peer and uses its size.
    const std::string data_ = pattern(300000);
    lumo_web_peer peer_;
    lumo_http_client client_;
    lumo_test::TempDir dir_;
    lumo_http_fetch_request request_;
};

TEST_F(HttpFetch, ProbeReadsLengthAndTagThroughARedirect) {
    peer_.add_redirect("/moved", request_.url);
    // The probe follows up to 5 redirects, so the answer describes the file behind /moved.
    const lumo_http_probe_result probe = lumo_http_probe(client_, peer_.base_url() + "moved");
    EXPECT_EQ(probe.code, 0);
    EXPECT_EQ(probe.length, 300000);
    EXPECT_FALSE(probe.etag.empty());
    EXPECT_EQ(probe.redirects, 1);
    EXPECT_EQ(probe.effective_url, request_.url);
    // The probe leaves failing on HTTP errors at its default, so a missing path gives a nonzero
    // code.
    EXPECT_NE(lumo_http_probe(client_, peer_.base_url() + "missing").code, 0);
}

TEST_F(HttpFetch, CutConnectionIsResumedWithRangeUntilTheFileIsWhole) {
    lumo_web_fault cut;
    // The peer cuts after 65536 bytes, twice, so the three requests start at 0, 65536 and 131072,
    // and the third one finishes the 300000 bytes.
    cut.cut_after_bytes = 64 * 1024;
    cut.times = 2;
    peer_.set_fault("/files/pkg.deb", cut);
    EXPECT_EQ(lumo_http_fetch(client_, request_), 0);
    EXPECT_TRUE(read_file(request_.target) == data_);
    const auto received = peer_.received("/files/pkg.deb");
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].header("range"), "");
    EXPECT_EQ(received[1].header("range"), "bytes=65536-");
    EXPECT_EQ(received[2].header("range"), "bytes=131072-");
}

TEST_F(HttpFetch, StalledTransferTimesOutAndResumes) {
    lumo_web_fault stall;
    stall.stall_after_bytes = 100000;
    stall.stall_ms = 30000;
    stall.times = 1;
    peer_.set_fault("/files/pkg.deb", stall);
    // The first attempt stalls after 100000 bytes, and the 1.5 s limit ends it with 28. Because
    // bytes were written, the idle count resets and the second request resumes from 100000.
    request_.total_timeout_ms = 1500;
    EXPECT_EQ(lumo_http_fetch(client_, request_), 0);
    EXPECT_TRUE(read_file(request_.target) == data_);
    const auto received = peer_.received("/files/pkg.deb");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].header("range"), "bytes=100000-");
}

TEST_F(HttpFetch, ServerThatSendsNothingIsGivenUpAfterTheIdleAttempts) {
    lumo_web_fault stall;
    stall.stall_after_bytes = 0;
    stall.stall_ms = 30000;
    peer_.set_fault("/files/pkg.deb", stall);
    // Each attempt writes nothing and times out after 300 ms, so the limit of 2 ends the fetch
    // with 28 after exactly two requests.
    request_.total_timeout_ms = 300;
    request_.max_idle_attempts = 2;
    EXPECT_EQ(lumo_http_fetch(client_, request_), 28);
    EXPECT_EQ(peer_.requests("/files/pkg.deb"), 2);
}

TEST_F(HttpFetch, CompleteFileIsNotAskedForAgain) {
    // The file is already whole, so the size check at the top of the loop returns 0 before any
    // request.
    std::ofstream(request_.target, std::ios::binary) << data_;
    EXPECT_EQ(lumo_http_fetch(client_, request_), 0);
    EXPECT_EQ(peer_.requests("/files/pkg.deb"), 0);
    // Without a known length the server's 416 for the range after the file says the same.
    request_.expected_length = -1;
    // A length of -1 skips that check. The request asks for bytes=300000-, the peer answers 416,
    // and with a non-empty file that counts as success; the file is left unchanged.
    EXPECT_EQ(lumo_http_fetch(client_, request_), 0);
    EXPECT_EQ(peer_.received("/files/pkg.deb").at(0).header("range"), "bytes=300000-");
    EXPECT_TRUE(read_file(request_.target) == data_);
}

TEST_F(HttpFetch, NoContentMeansTheTokenIsInvalidAndTheTokenNeverReachesTheLog) {
    lumo_test::TempDir logs;
    const std::string log = logs.file("fetch.log");
    ASSERT_EQ(vfs_log_init(log.c_str()), 0);
    lumo_web_fault no_content;
    no_content.no_content = true;
    peer_.set_fault("/files/pkg.deb", no_content);
    // The token is added so that the log can be searched for it below.
    request_.url += "?file=x&token=S3CRET-T0KEN";
    const int result = lumo_http_fetch(client_, request_);
    // Called only for its log line, which must also show the URL masked; its result is not used.
    lumo_http_probe(client_, request_.url);
    vfs_log_close();
    EXPECT_EQ(result, LUMO_HTTP_TOKEN_INVALID);
    const std::string text = read_file(log);
    EXPECT_NE(text.find("[curl download file failed] token is invalid"), std::string::npos);
    EXPECT_NE(text.find("[download] " + peer_.base_url() + "files/pkg.deb?file=x&token=***"),
              std::string::npos);
    EXPECT_NE(text.find("new info: redirect counts: 0"), std::string::npos);
    // No part of the token may appear anywhere in the log, from either call.
    EXPECT_EQ(text.find("S3CRET"), std::string::npos);
}

TEST_F(HttpFetch, ProgressReachesTheWholeFileAcrossResumes) {
    lumo_web_fault cut;
    cut.cut_after_bytes = 100000;
    cut.times = 1;
    peer_.set_fault("/files/pkg.deb", cut);
    int64_t last_done = -1, last_total = -1;
    bool went_back = false;
    // went_back records any drop in done across the resume, which would happen if progress counted
    // only the bytes of the current attempt.
    request_.on_progress = [&](int64_t done, int64_t total) {
        went_back = went_back || done < last_done;
        last_done = done;
        last_total = total;
    };
    ASSERT_EQ(lumo_http_fetch(client_, request_), 0);
    EXPECT_FALSE(went_back);
    EXPECT_EQ(last_done, 300000);
    EXPECT_EQ(last_total, 300000);
}

TEST_F(HttpFetch, StoppedDownloadEndsBetweenAttempts) {
    // The flag is false before the call, so the fetch returns 42 without sending a request.
    std::atomic<bool> running{false};
    request_.running = &running;
    EXPECT_EQ(lumo_http_fetch(client_, request_), 42);
    EXPECT_EQ(peer_.requests("/files/pkg.deb"), 0);
}

TEST_F(HttpFetch, TargetThatCannotBeOpenedFails) {
    // A folder in the path is missing, so the append check fails before any request.
    request_.target = dir_.file("missing/folder/pkg.deb");
    EXPECT_EQ(lumo_http_fetch(client_, request_), LUMO_HTTP_FETCH_FAILED);
}

}  // namespace
