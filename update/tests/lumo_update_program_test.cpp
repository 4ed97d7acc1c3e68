// LumoUpdate as a program: started the way the assistant and the launcher start it, with its own
// data folder, named objects and windows, against the web peer.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_effect_res.h"
#include "lumo_http_client.h"
#include "lumo_named_object.h"
#include "lumo_process.h"
#include "lumo_test_support.h"
#include "lumo_md5.h"
#include "lumo_web_gift_routes.h"
#include "lumo_web_peer.h"
#include "lumo_web_update_routes.h"
#include "lumo_window_msg.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UpdateProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The variables are set in this process before any program is started. The pid in the
        // namespace keeps named objects from test runs that happen at the same time apart.
        setenv("LUMO_OBJECT_NAMESPACE", ("program-" + std::to_string(getpid())).c_str(), 1);
        setenv("LUMO_DATA_HOME", data_.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", data_.path().c_str(), 1);
        setenv("LUMO_INSTALLER_RECORD", data_.file("installed").c_str(), 1);
        // No display variables are left set for the programs started here.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        ASSERT_GT(peer_.start(), 0);
        // The {package} placeholder follows the test installer; the newer-version test expects the
        // installer record to hold the package path.
        write_settings(std::string(LUMO_TEST_INSTALLER) + " {package}");
        // The exit event exists before any updater starts; tests set it to stop an updater or wait
        // on it for the end of an update.
        ASSERT_TRUE(lumo_open_ok(exit_.open_or_create("Global\\lumo_exit", true, false)));
    }
    void TearDown() override {
        // Each process still listed is sent SIGTERM and waited on for up to 20 s.
        for (pid_t pid : started_) {
            kill(pid, SIGTERM);
            lumo_wait_process(pid, 20000);
        }
        unsetenv("LUMO_OBJECT_NAMESPACE");
    }

    void write_settings(const std::string& installer) {
        // The settings point the updater at the peer's base URL, the installer command and the
        // gift server port.
        std::ofstream(data_.file("serverip.ini"))
            << "[SER_IP]\nip=" << peer_.base_url() << "\n[UPDATE]\ninstaller=" << installer
            << "\ngift_server_port=" << gift_port_ << "\n";
    }
    pid_t start(const std::string& program = LUMO_UPDATE_PROGRAM,
                const std::vector<std::string>& args = {}) {
        lumo_process_options options;
        options.detached = false;
        pid_t pid = -1;
        EXPECT_EQ(lumo_start_process(program, args, options, &pid), 0);
        started_.push_back(pid);
        return pid;
    }
    int wait_end(pid_t pid) {
        // -100 stays when the wait fails.
        int code = -100;
        EXPECT_EQ(lumo_wait_process(pid, 60000, &code), 0);
        // Removed so that TearDown does not signal a process that has already ended.
        started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
        return code;
    }

    // Steps (big, small) of the mission of a gift, from the updater's store; {0, 0} when none.
    std::pair<int, int> steps(int gift_id) {
        // Any exception, such as a missing database or table, and a missing row all give {0, 0},
        // so polling works before the store exists.
        try {
            SQLite::Database db(data_.file("res.db"));
            SQLite::Statement select(db,
                                     "SELECT obj_big_status, obj_small_status FROM "
                                     "lumoUpdate_missions WHERE obj_id = ?1;");
            select.bind(1, gift_id);
            if (select.executeStep())
                return {select.getColumn(0).getInt(), select.getColumn(1).getInt()};
        } catch (const std::exception&) {
        }
        return {0, 0};
    }

    lumo_test::TempDir data_;
    // A port with no listener when the fixture is built; it is written into the settings, and the
    // gift test later fetches from it.
    const uint16_t gift_port_ = lumo_test::closed_port();
    lumo_web_peer peer_;
    // Built after peer_ because of member order, and gifts_ after routes_, since each is given the
    // ones before it.
    lumo_web_update_routes routes_{peer_};
    lumo_web_gift_routes gifts_{peer_, routes_};
    lumo_named_event exit_;
    std::vector<pid_t> started_;
};

TEST_F(UpdateProgram, SecondCopyEndsAtOnceAndTheExitEventEndsTheFirst) {
    routes_.set_version({"0.0.1", "", "0", ""});
    const pid_t first = start();
    // Waits until the first copy has asked for the version exactly once. The second copy must then
    // end with 0 without asking again.
    ASSERT_TRUE(lumo_test::wait_until([&] { return peer_.requests("/uploads/getVersion") == 1; }));
    EXPECT_EQ(wait_end(start()), 0);
    EXPECT_EQ(peer_.requests("/uploads/getVersion"), 1);
    // Setting the shared exit event is what ends the first copy.
    exit_.set();
    EXPECT_EQ(wait_end(first), 0);
}

TEST_F(UpdateProgram, WithoutAnyServerFileItEndsAtStart) {
    // With the settings file removed, a copy of the program in an empty folder is run; it must
    // fail and never ask the peer for the version.
    fs::remove(data_.file("serverip.ini"));
    lumo_test::TempDir program_dir;
    const std::string copy = program_dir.file("LumoUpdate");
    fs::copy_file(LUMO_UPDATE_PROGRAM, copy);
    fs::permissions(copy, fs::perms::owner_all);
    EXPECT_NE(wait_end(start(copy)), 0);
    EXPECT_EQ(peer_.requests("/uploads/getVersion"), 0);
}

TEST_F(UpdateProgram, NewerVersionReachesTheInstallerWithProgressToTheCheckWindow) {
    // The assistant's check-update window, and a process with the assistant's name.
    std::mutex mutex;
    std::vector<std::pair<uint64_t, int64_t>> messages;
    lumo_msg_window window;
    // The callback may run on another thread, so the list is guarded by mutex here and at the end
    // of the test.
    ASSERT_EQ(window.create("lumo_check_update",
                            [&](uint32_t, uint64_t w, int64_t l) {
                                std::lock_guard<std::mutex> guard(mutex);
                                messages.emplace_back(w, l);
                            }),
              0);
    lumo_test::TempDir assistant_dir;
    const std::string assistant = assistant_dir.file("LumoAssistant");
    // /bin/sleep copied under the assistant's name gives a process with that name for 120 s;
    // TearDown ends it.
    fs::copy_file("/bin/sleep", assistant);
    start(assistant, {"120"});
    const std::string data(300000, 'u');
    routes_.offer_package("99.0.1", "Lumo_setup_v99_0_1.deb", data);
    // The log is expected to record the 7 given after --speed as arg[2].
    const pid_t updater = start(LUMO_UPDATE_PROGRAM, {"--speed", "7"});
    // The updater sets the exit event when it is done; up to 120 s are allowed for that.
    ASSERT_EQ(exit_.wait(120000), lumo_wait_result::signalled);
    EXPECT_EQ(wait_end(updater), 0);
    // The downloaded package is expected in the data folder under an ok_ prefix.
    const std::string package = data_.file("ok_Lumo_setup_v99_0_1.deb");
    ASSERT_TRUE(lumo_test::wait_until([&] { return fs::exists(data_.file("installed")); }));
    EXPECT_EQ(read_file(data_.file("installed")), package + "\n");
    EXPECT_EQ(lumo_md5_of_file(package), lumo_md5_of_bytes(data));
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_FALSE(messages.empty());
    // The last message to the check window must be the pair (0, 100).
    EXPECT_EQ(messages.back(), std::make_pair(uint64_t{0}, int64_t{100}));
    const std::string log = read_file(data_.file("LumoUpdate.log"));
    EXPECT_NE(log.find("arg[2]:\t7"), std::string::npos);
    EXPECT_NE(log.find("新版程序运行成功"), std::string::npos);
}

lumo_web_gift effect_gift(int id, size_t big_size) {
    lumo_web_gift gift;
    gift.id = id;
    gift.type = 4;
    gift.subtype = 4;
    gift.name = "glow " + std::to_string(id);
    gift.big_path = "/files/glow" + std::to_string(id) + "_big.png";
    // Each gift's big file is filled with one letter chosen by id, in the given size; the small
    // file always holds 3001 bytes.
    gift.big_data = std::string(big_size, static_cast<char>('a' + id));
    gift.small_path = "/files/glow" + std::to_string(id) + ".png";
    gift.small_data = std::string(3001, static_cast<char>('A' + id));
    return gift;
}

// The gift list fills the folders and the assistant's copy, and the gift server hands the
// gifts out unscrambled.
TEST_F(UpdateProgram, GiftsReachTheFoldersTheCopyAndTheGiftServer) {
    routes_.set_version({"0.0.1", "", "0", ""});
    const lumo_web_gift gift = effect_gift(1, 250001);
    gifts_.offer_gift(gift);
    const pid_t updater = start();
    // Both steps of the gift's mission must reach 6 within 120 s; on failure the updater's log is
    // printed.
    ASSERT_TRUE(lumo_test::wait_until([&] { return steps(1) == std::make_pair(6, 6); },
                                      std::chrono::seconds(120)))
        << read_file(data_.file("LumoUpdate.log"));
    EXPECT_TRUE(fs::exists(data_.file("histroy/res.db")));
    std::vector<effects_path_t> entries;
    // The catalogue in the data folder must list exactly one entry, and its file must hold the
    // small picture's bytes.
    ASSERT_EQ(lumo_read_catalogue(data_.path().string() + "/", 87, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(read_file(entries[0].path), gift.small_data);
    lumo_http_client client;
    const lumo_http_response served =
        client.get("http://127.0.0.1:" + std::to_string(gift_port_) + "/room/glow1_big.png");
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(served.body == gift.big_data);
    kill(updater, SIGTERM);
    EXPECT_EQ(wait_end(updater), 0);
}

// A file-size limit stops the big file's download: the mission stays at its step and a later
// run without the limit completes it.
TEST_F(UpdateProgram, AFullDiskLeavesTheMissionAtItsStep) {
    routes_.set_version({"0.0.1", "", "0", ""});
    const lumo_web_gift gift = effect_gift(2, 400000);
    gifts_.offer_gift(gift);
    const pid_t limited =
        start("/usr/bin/prlimit", {"--fsize=200000", std::string(LUMO_UPDATE_PROGRAM)});
    ASSERT_TRUE(lumo_test::wait_until([&] { return fs::exists(data_.file("histroy/res.db")); },
                                      std::chrono::seconds(120)));
    // The big file's step is expected to stay at 1 while the small one reaches 5.
    EXPECT_EQ(steps(2), std::make_pair(1, 5));
    EXPECT_FALSE(fs::exists(data_.file("gifts/glow2_big.png")));
    kill(limited, SIGTERM);
    EXPECT_EQ(wait_end(limited), 0);

    const pid_t updater = start();
    ASSERT_TRUE(lumo_test::wait_until([&] { return steps(2) == std::make_pair(6, 6); },
                                      std::chrono::seconds(120)));
    const std::string plain = data_.file("plain");
    // The stored big file is scrambled, so it is unscrambled before being compared with the
    // original bytes.
    ASSERT_TRUE(lumo_unscramble_file(data_.file("gifts/glow2_big.png"), plain));
    EXPECT_TRUE(read_file(plain) == gift.big_data);
    kill(updater, SIGTERM);
    EXPECT_EQ(wait_end(updater), 0);
}

}  // namespace
