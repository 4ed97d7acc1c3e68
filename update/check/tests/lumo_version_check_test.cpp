/*
 * End-to-end tests of lumo_version_check against a local web peer, with named objects and windows
 * kept in a namespace of their own for each process. Each test offers a version answer and a
 * package, starts the checker, and watches what it leaves behind: the exit and done events,
 * messages on a check_window standing in for the assistant's window, files in the temporary data
 * folder, and a record file written by a test installer with its arguments. A scripted asker
 * answers the install question and counts notices of damaged packages.
 */
#include "lumo_version_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lumo_paths.h"
#include "lumo_test_support.h"
#include "lumo_md5.h"
#include "lumo_web_peer.h"
#include "lumo_web_update_routes.h"
#include "lumo_window_msg.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Used to offer an uppercase digest, which the checker must still accept.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Answers the questions as told and counts them.
class scripted_asker : public lumo_update_asker {
public:
    // Called on the checker's thread, so the fields are atomics that the test can read at the same
    // time.
    bool ask_install() override {
        ++questions;
        return answer;
    }
    void tell_damaged_package() override { ++damaged; }

    std::atomic<bool> answer{false};
    std::atomic<int> questions{0};
    std::atomic<int> damaged{0};
};

// The assistant's check-update window: records the 2024 messages.
class check_window {
public:
    check_window() {
        // Records under the mutex because the test reads messages() while posts may still arrive.
        window_.create("lumo_check_update", [this](uint32_t msg, uint64_t w, int64_t l) {
            std::lock_guard<std::mutex> guard(mutex_);
            if (msg == LUMO_WM_CHECK_UPDATE)
                messages_.emplace_back(w, l);
        });
    }
    std::vector<std::pair<uint64_t, int64_t>> messages() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return messages_;
    }
    // Counts exact (wparam, lparam) pairs: (2, 0) is the notice that nothing was installed, and
    // (0, percent) is progress.
    int count(uint64_t w, int64_t l) const {
        int n = 0;
        for (const auto& m : messages())
            n += m.first == w && m.second == l;
        return n;
    }
    bool got(uint64_t w, int64_t l) const { return count(w, l) > 0; }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uint64_t, int64_t>> messages_;
    lumo_msg_window window_;
};

class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Named objects and windows of this test only.
        const std::string space = "check-" + std::to_string(getpid());
        // Naming by process id keeps separate test runs from sharing the Global objects or the
        // window.
        setenv("LUMO_OBJECT_NAMESPACE", space.c_str(), 1);
        // The test installer writes its arguments to this file one per line, so tests can see the
        // command it was given.
        setenv("LUMO_INSTALLER_RECORD", dir_.file("installed").c_str(), 1);
        ASSERT_GT(peer_.start(), 0);
        std::ofstream(dir_.file("VERSION")) << "2.0.9\n";
        config_.base_url = peer_.base_url();
        config_.data_dir = dir_.path().string() + "/";
        config_.version_file = dir_.file("VERSION");
        config_.installer = std::string(LUMO_TEST_INSTALLER) + " --package={package} --quiet";
        // The assistant name is this test program, so the check for a running process passes.
        config_.assistant_name = fs::path(lumo_program_path()).filename().string();
        // Zero install delay and short retry and resume pauses keep the rounds fast.
        config_.install_delay_ms = 0;
        config_.first_retry_ms = 10;
        config_.resume_pause_ms = 10;
        // The test opens these events too, so it can observe them while the checker runs and after
        // it stops.
        ASSERT_TRUE(lumo_open_ok(exit_.open_or_create("Global\\lumo_exit", true, false)));
        ASSERT_TRUE(lumo_open_ok(done_.open_or_create("Global\\lumo_update_done", true, false)));
    }
    void TearDown() override { unsetenv("LUMO_OBJECT_NAMESPACE"); }

    // Offers 2.0.10 against the local 2.0.9, so the server's version is newer; md5_case picks the
    // digest the answer carries.
    std::string offer(const std::string& md5_case = "lower") {
        const std::string url = routes_.offer_package("2.0.10", "Lumo_setup_v2_0_10.deb", data_);
        lumo_web_version version{"2.0.10", url, "0", lumo_md5_of_bytes(data_)};
        if (md5_case == "upper")
            version.version_md5 = upper(version.version_md5);
        else if (md5_case == "wrong")
            version.version_md5 = std::string(32, 'a');
        else if (md5_case == "missing")
            version.version_md5.clear();
        routes_.set_version(version);
        return url;
    }
    void start() {
        check_ = std::make_unique<lumo_version_check>(config_, asker_);
        ASSERT_EQ(check_->open(), 0);
        ASSERT_EQ(check_->start(), 0);
    }
    std::string package() const { return dir_.file("ok_Lumo_setup_v2_0_10.deb"); }
    std::string installed() const { return dir_.file("installed"); }

    // The distinct last bytes make a truncated package or a resume at the wrong offset visible.
    const std::string data_ = std::string(180000, 'p') + "end";
    lumo_test::TempDir dir_;
    lumo_web_peer peer_;
    lumo_web_update_routes routes_{peer_};
    lumo_version_check_config config_;
    scripted_asker asker_;
    lumo_named_event exit_;
    lumo_named_event done_;
    std::unique_ptr<lumo_version_check> check_;
};

TEST_F(VersionCheck, NewerVersionIsDownloadedVerifiedAndHandedToTheInstaller) {
    check_window window;
    offer("upper");
    lumo_web_fault cut;
    cut.cut_after_bytes = 70000;
    cut.times = 1;
    // Cutting the first download forces a resume before verification.
    peer_.set_fault("/uploads/arcSyncDown", cut);
    start();
    ASSERT_EQ(exit_.wait(60000), lumo_wait_result::signalled);
    ASSERT_TRUE(lumo_test::wait_until([&] { return fs::exists(installed()); }));
    // The {package} mark inside --package= was replaced, and --quiet followed as its own argument.
    EXPECT_EQ(read_file(installed()), "--package=" + package() + "\n--quiet\n");
    EXPECT_TRUE(read_file(package()) == data_);
    const auto downloads = peer_.received("/uploads/arcSyncDown");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1].header("range"), "bytes=70000-");
    EXPECT_EQ(asker_.questions, 0);  // the window was open: install at once
    // Progress reaches 100, and every message is a progress message, so no (2, 0) notice comes on
    // success.
    ASSERT_TRUE(lumo_test::wait_until([&] { return window.got(0, 100); }));
    for (const auto& [w, l] : window.messages()) {
        EXPECT_EQ(w, 0u);
        EXPECT_GE(l, 0);
        EXPECT_LE(l, 100);
    }
    // done is set only when no newer version exists, never on an install.
    EXPECT_EQ(done_.wait(0), lumo_wait_result::timeout);
}

TEST_F(VersionCheck, DamagedOrUnpublishedPackageIsDeletedAndNeverInstalled) {
    const struct {
        const char* md5;
        bool corrupted;
        int damaged;
    } cases[] = {{"wrong", false, 1}, {"lower", true, 2}, {"missing", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.md5) + (c.corrupted ? " corrupted" : ""));
        check_window window;
        offer(c.md5);
        lumo_web_fault corrupt;
        corrupt.corrupt_at = 5000;
        corrupt.times = 1;
        if (c.corrupted)
            peer_.set_fault("/uploads/arcSyncDown", corrupt);
        const int before = peer_.requests("/uploads/arcSyncDown");
        start();
        // The first (2, 0) marks the end of the first round; stopping right away keeps it to a
        // single download request.
        ASSERT_TRUE(lumo_test::wait_until([&] { return window.got(2, 0); }));
        check_->stop();
        // One download per case: a damaged package is deleted and not fetched again within the
        // round.
        EXPECT_EQ(peer_.requests("/uploads/arcSyncDown"), before + 1);
        EXPECT_FALSE(fs::exists(package()));
        EXPECT_FALSE(fs::exists(installed()));
        EXPECT_EQ(exit_.wait(0), lumo_wait_result::timeout);
        EXPECT_EQ(asker_.damaged, c.damaged);
    }
}

TEST_F(VersionCheck, PackageWithoutMd5IsNotDownloadedAgainOnTheNextRound) {
    check_window window;
    offer("missing");
    start();
    ASSERT_TRUE(lumo_test::wait_until([&] { return window.got(2, 0); }));
    lumo_named_semaphore request;
    ASSERT_TRUE(lumo_open_ok(request.open("Global\\lumo_update")));
    // The second round, started through the semaphore, asks for the version again but finds the
    // refusal and skips the download.
    request.release();
    ASSERT_TRUE(lumo_test::wait_until([&] { return window.count(2, 0) == 2; }));
    EXPECT_EQ(peer_.requests("/uploads/getVersion"), 2);
    EXPECT_EQ(peer_.requests("/uploads/arcSyncDown"), 1);
}

TEST_F(VersionCheck, NothingToInstallEndsTheWaitAndSetsDone) {
    const struct {
        const char* name;
        std::string version;
        bool malformed;
        bool server;
    } cases[] = {
        {"same version", "2.0.9", false, true},
        {"older version", "2.0.8", false, true},
        {"malformed answer", "2.0.10", true, true},
        {"no server", "2.0.10", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check_window window;
        offer();
        // The version in the answer is replaced for each case, so only versions newer than 2.0.9
        // would lead to a download.
        routes_.set_version({c.version, peer_.base_url() + "files/Lumo_setup_v2_0_10.deb", "0",
                             lumo_md5_of_bytes(data_)});
        lumo_web_fault malformed;
        malformed.malformed_json = true;
        if (c.malformed)
            peer_.set_fault("/uploads/getVersion", malformed);
        if (!c.server)
            config_.base_url = "http://127.0.0.1:" + std::to_string(lumo_test::closed_port()) + "/";
        // done persists from the previous case, so it is cleared first.
        done_.reset();
        start();
        ASSERT_TRUE(lumo_test::wait_until([&] { return window.got(2, 0); }));
        EXPECT_EQ(done_.wait(20000), lumo_wait_result::signalled);
        check_->stop();
        peer_.clear_fault("/uploads/getVersion");
        EXPECT_EQ(peer_.requests("/uploads/arcSyncDown"), 0);
        EXPECT_FALSE(fs::exists(installed()));
    }
}

TEST_F(VersionCheck, ReleasingTheUpdateSemaphoreChecksAtOnce) {
    // The same version as the local file, so the round sets done and then waits for the full
    // default interval.
    routes_.set_version({"2.0.9", "", "0", ""});
    start();
    ASSERT_TRUE(
        lumo_test::wait_until([&] { return done_.wait(0) == lumo_wait_result::signalled; }));
    EXPECT_EQ(peer_.requests("/uploads/getVersion"), 1);
    lumo_named_semaphore request;
    ASSERT_TRUE(lumo_open_ok(request.open("Global\\lumo_update")));
    // Releasing the semaphore ends the five-minute wait, so a second version request follows
    // quickly.
    ASSERT_TRUE(request.release());
    EXPECT_TRUE(lumo_test::wait_until([&] { return peer_.requests("/uploads/getVersion") == 2; }));
}

TEST_F(VersionCheck, WithoutTheWindowThePresenterDecidesUnlessTheUpdateIsForced) {
    const struct {
        const char* name;
        bool answer;
        bool forced;
        bool installs;
        int questions;
    } cases[] = {
        {"answered no", false, false, false, 1},
        {"answered yes", true, false, true, 1},
        {"forced", false, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(installed());
        fs::remove(package());
        exit_.reset();
        asker_.questions = 0;
        asker_.answer = c.answer;
        // The forced flag reaches the answer's version_type. No check_window exists here, so the
        // asker decides unless the update is forced.
        routes_.offer_package("2.0.10", "Lumo_setup_v2_0_10.deb", data_, c.forced);
        start();
        if (c.installs) {
            ASSERT_EQ(exit_.wait(60000), lumo_wait_result::signalled);
            EXPECT_TRUE(lumo_test::wait_until([&] { return fs::exists(installed()); }));
        } else {
            // After the answer no, the round ends after one question and waits; stop then ends the
            // thread.
            ASSERT_TRUE(lumo_test::wait_until([&] { return asker_.questions == 1; }));
            check_->stop();
            EXPECT_EQ(exit_.wait(0), lumo_wait_result::timeout);
            EXPECT_TRUE(fs::exists(package()));  // kept for a later round
        }
        // Does nothing after the earlier stop, and joins the thread that ended itself after an
        // install.
        check_->stop();
        EXPECT_EQ(asker_.questions, c.questions);
    }
}

TEST_F(VersionCheck, PackageWaitsWhileTheAssistantIsNotRunning) {
    check_window window;
    offer();
    // No process has this name, so the verified package stays waiting.
    config_.assistant_name = "NoSuchAssistantRunning";
    start();
    ASSERT_TRUE(lumo_test::wait_until([&] { return window.got(2, 0) && fs::exists(package()); }));
    check_->stop();
    EXPECT_FALSE(fs::exists(installed()));
    EXPECT_EQ(exit_.wait(0), lumo_wait_result::timeout);
}

TEST_F(VersionCheck, FailedDownloadIsRetriedAndReportedEachTime) {
    check_window window;
    // The package URL doesn't exist, so every probe fails and rounds retry with pauses that double
    // from 10 ms.
    routes_.set_version({"2.0.10", peer_.base_url() + "files/gone.deb", "0", std::string(32, 'a')});
    start();
    ASSERT_TRUE(lumo_test::wait_until([&] { return peer_.requests("/uploads/getVersion") >= 3; }));
    check_->stop();
    // Each failed download posts (2, 0), and done stays clear because a newer version exists.
    EXPECT_GE(window.count(2, 0), 2);
    EXPECT_EQ(done_.wait(0), lumo_wait_result::timeout);
}

TEST_F(VersionCheck, InstallerThatCannotStartLeavesTheProgramsRunning) {
    check_window window;
    offer();
    // The installer path doesn't exist, so the start fails: exit is not set and the package stays.
    config_.installer = dir_.file("no-such-installer") + " {package}";
    start();
    ASSERT_TRUE(lumo_test::wait_until([&] { return window.got(2, 0); }));
    check_->stop();
    EXPECT_EQ(exit_.wait(0), lumo_wait_result::timeout);
    EXPECT_TRUE(fs::exists(package()));
}

}  // namespace
