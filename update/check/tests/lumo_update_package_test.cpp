/*
 * Tests lumo_download_package against a local web peer that serves a generated 250000-byte package
 * through the update routes. Each test checks the bytes of the finished "ok_" file and which
 * requests reached the peer. Faults injected on the peer, such as a cut connection, a redirect, a
 * missing file or a no-content answer, show how the result and the files on disk change.
 */
#include "lumo_update_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumo_http_fetch.h"
#include "lumo_test_support.h"
#include "lumo_web_peer.h"
#include "lumo_web_update_routes.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string package_bytes() {
    // A patterned buffer rather than one repeated byte, so a resume at the wrong offset changes
    // the content and the comparison catches it.
    std::string data(250000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 31 + i / 509) & 0xFF);
    return data;
}

class UpdatePackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(peer_.start(), 0);
        // The routes return the URL the package is served from. The request is filled in much as
        // the version check would fill it.
        const std::string url = routes_.offer_package("2.0.10", "Lumo_setup_v2_0_10.deb", data_);
        request_.info.version = {2, 0, 10};
        request_.info.version_no = "2.0.10";
        request_.info.package_url = url;
        request_.base_url = peer_.base_url();
        request_.data_dir = dir_.path().string() + "/";
        // A short resume pause keeps the cut-download test fast.
        request_.retry_pause_ms = 10;
        request_.on_percent = [this](int percent) { percents_.push_back(percent); };
    }

    const std::string data_ = package_bytes();
    lumo_web_peer peer_;
    lumo_web_update_routes routes_{peer_};
    lumo_test::TempDir dir_;
    lumo_http_client client_;
    lumo_package_request request_;
    std::vector<int> percents_;
};

TEST_F(UpdatePackage, DownloadsThroughTheEncodedUrlAndGetsItsFinishedName) {
    ASSERT_EQ(lumo_download_package(client_, request_), 0);
    const std::string finished = dir_.file("ok_Lumo_setup_v2_0_10.deb");
    EXPECT_TRUE(read_file(finished) == data_);
    // The part file must be gone, because the rename moved it to its finished name.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("Lumo_setup_v2_0_10.deb")));
    EXPECT_EQ(lumo_package_finished_path(request_), finished);
    // Exactly one probe reaches the package URL, and it is a HEAD request, not a download.
    const auto probes = peer_.received("/files/Lumo_setup_v2_0_10.deb");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].method, "HEAD");
    const auto downloads = peer_.received("/uploads/arcSyncDown");
    ASSERT_EQ(downloads.size(), 1u);
    // The whole package URL, including scheme, host and port, is percent-encoded as the file
    // argument.
    EXPECT_EQ(downloads[0].target, "/uploads/arcSyncDown?file=http%3A%2F%2F127.0.0.1%3A" +
                                       std::to_string(peer_.port()) +
                                       "%2Ffiles%2FLumo_setup_v2_0_10.deb");
    ASSERT_FALSE(percents_.empty());
    EXPECT_EQ(percents_.back(), 100);
    // Reported percents never go down, and the last one is 100.
    EXPECT_TRUE(std::is_sorted(percents_.begin(), percents_.end()));
}

TEST_F(UpdatePackage, RedirectedPackageIsFetchedByItsFinalUrl) {
    // The redirect points at the real package URL, so the download must go through the address the
    // probe ends on.
    peer_.add_redirect("/latest.deb", request_.info.package_url);
    request_.info.package_url = peer_.base_url() + "latest.deb";
    ASSERT_EQ(lumo_download_package(client_, request_), 0);
    EXPECT_TRUE(read_file(dir_.file("ok_Lumo_setup_v2_0_10.deb")) == data_);
    // The encoded argument names the /files/ path the redirect led to, not /latest.deb.
    EXPECT_NE(peer_.received("/uploads/arcSyncDown").at(0).target.find("%2Ffiles%2F"),
              std::string::npos);
}

TEST_F(UpdatePackage, CutDownloadResumesWithRange) {
    lumo_web_fault cut;
    // One cut after 100000 bytes; the second request must ask for the rest with a Range starting
    // at that offset.
    cut.cut_after_bytes = 100000;
    cut.times = 1;
    peer_.set_fault("/uploads/arcSyncDown", cut);
    ASSERT_EQ(lumo_download_package(client_, request_), 0);
    EXPECT_TRUE(read_file(dir_.file("ok_Lumo_setup_v2_0_10.deb")) == data_);
    const auto downloads = peer_.received("/uploads/arcSyncDown");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1].header("range"), "bytes=100000-");
}

TEST_F(UpdatePackage, FinishedPackageIsNotFetchedAgain) {
    // The contents differ from the real package, which shows that the finished name alone stops
    // every request.
    std::ofstream(dir_.file("ok_Lumo_setup_v2_0_10.deb")) << "earlier";
    EXPECT_EQ(lumo_download_package(client_, request_), 0);
    EXPECT_EQ(peer_.requests("/uploads/arcSyncDown"), 0);
    EXPECT_EQ(peer_.requests("/files/Lumo_setup_v2_0_10.deb"), 0);
}

// No case may leave an ok_ file. A missing package fails at the probe, and a download answered
// with no content is reported as a token error.
TEST_F(UpdatePackage, FailuresLeaveNoFinishedPackage) {
    const struct {
        const char* name;
        std::string url;
        bool no_content;
        int result;
    } cases[] = {
        {"probe fails", peer_.base_url() + "files/missing.deb", false, LUMO_HTTP_FETCH_FAILED},
        {"token refused", request_.info.package_url, true, LUMO_HTTP_TOKEN_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        request_.info.package_url = c.url;
        lumo_web_fault fault;
        fault.no_content = c.no_content;
        if (c.no_content)
            peer_.set_fault("/uploads/arcSyncDown", fault);
        EXPECT_EQ(lumo_download_package(client_, request_), c.result);
        EXPECT_FALSE(std::filesystem::exists(lumo_package_finished_path(request_)));
    }
}

}  // namespace
