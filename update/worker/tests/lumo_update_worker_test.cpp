/*
 * Tests loading update settings from serverip.ini and a full worker run against a local web peer.
 * The settings tests write ini files into temporary program and data folders, then check which
 * copy is read and the parsed address, installer, download cap and gift server port. The worker
 * test serves a matching version and runs prepare and start. It then waits for the done event and
 * a gift list request, stops the worker and counts version requests.
 */
#include "lumo_update_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lumo_named_object.h"
#include "lumo_test_support.h"
#include "lumo_web_peer.h"
#include "lumo_web_update_routes.h"

namespace {

namespace fs = std::filesystem;

// Declines every install and ignores damaged package reports, so the worker test installs nothing.
class never_asked : public lumo_update_asker {
public:
    bool ask_install() override { return false; }
    void tell_damaged_package() override {}
};

class UpdateSettings : public ::testing::Test {
protected:
    // The trailing slash matters because the loader and worker append file names directly to these
    // paths.
    std::string data() const { return data_.path().string() + "/"; }
    std::string program() const { return program_.path().string() + "/"; }

    lumo_test::TempDir data_;
    lumo_test::TempDir program_;
};

// With the file only beside the program, it is copied into the data folder; the address gains a
// trailing slash and the KiB value is scaled to bytes, 100 giving 102400.
TEST_F(UpdateSettings, FileBesideTheProgramIsCopiedAndRead) {
    std::ofstream(program_.file("serverip.ini"))
        << "; server\n[SER_IP]\nip = http://127.0.0.1:8080\n\n[update]\n"
           "Installer=/usr/bin/true --now\nmax_download_kib_s=100\n";
    lumo_update_settings settings;
    ASSERT_EQ(lumo_load_update_settings(data(), program(), &settings), 0);
    EXPECT_TRUE(fs::exists(data_.file("serverip.ini")));
    EXPECT_EQ(settings.base_url, "http://127.0.0.1:8080/");
    EXPECT_EQ(settings.installer, "/usr/bin/true --now");
    EXPECT_EQ(settings.max_download_bytes_per_s, 100 * 1024);
}

// The data folder copy wins over the program one; having no SER_IP section, every field takes its
// default, the cap being 4096 KiB per second.
TEST_F(UpdateSettings, FileInTheDataFolderIsKeptAndDefaultsFillTheRest) {
    std::ofstream(program_.file("serverip.ini")) << "[SER_IP]\nip=http://program/\n";
    std::ofstream(data_.file("serverip.ini")) << "[OTHER]\nip=http://other/\n";
    lumo_update_settings settings;
    ASSERT_EQ(lumo_load_update_settings(data(), program(), &settings), 0);
    EXPECT_EQ(settings.base_url, kLumoDefaultServerUrl);
    EXPECT_EQ(settings.installer, kLumoDefaultInstaller);
    EXPECT_EQ(settings.max_download_bytes_per_s, 4096 * 1024);
}

// Either a missing file or a blank ip makes loading return -1.
TEST_F(UpdateSettings, NoFileOrAnEmptyAddressEndsTheProgram) {
    lumo_update_settings settings;
    EXPECT_EQ(lumo_load_update_settings(data(), program(), &settings), -1);
    std::ofstream(program_.file("serverip.ini")) << "[SER_IP]\nip=\n";
    EXPECT_EQ(lumo_load_update_settings(data(), program(), &settings), -1);
}

// The address is 68 characters (7 for the scheme, 60 letters, one slash) and is cut to its first
// 49 before the slash is added back.
TEST_F(UpdateSettings, OnlyFortyNineCharactersOfTheAddressAreRead) {
    const std::string url = "http://" + std::string(60, 'a') + "/";
    std::ofstream(program_.file("serverip.ini")) << "[SER_IP]\nip=" << url << "\n";
    lumo_update_settings settings;
    ASSERT_EQ(lumo_load_update_settings(data(), program(), &settings), 0);
    EXPECT_EQ(settings.base_url, url.substr(0, 49) + "/");
}

TEST_F(UpdateSettings, GiftServerPortIsReadWhenItIsAPort) {
    // An absent key keeps 8562 and 0 is accepted, while an out of range value or trailing junk
    // falls back to 8562.
    const std::pair<const char*, uint16_t> cases[] = {{"", 8562},
                                                      {"gift_server_port=9000\n", 9000},
                                                      {"gift_server_port=0\n", 0},
                                                      {"gift_server_port=70000\n", 8562},
                                                      {"gift_server_port=80x\n", 8562}};
    for (const auto& [line, port] : cases) {
        SCOPED_TRACE(line);
        // The stream truncates the file, so each case reads only its own line.
        std::ofstream(data_.file("serverip.ini")) << "[SER_IP]\nip=http://h/\n[UPDATE]\n" << line;
        lumo_update_settings settings;
        ASSERT_EQ(lumo_load_update_settings(data(), program(), &settings), 0);
        EXPECT_EQ(settings.gift_server_port, port);
    }
}

TEST(UpdateWorker, StartMakesTheFoldersAndChecksTheVersion) {
    // A per-process namespace keeps this run's named objects, such as the done event, apart from
    // other processes.
    setenv("LUMO_OBJECT_NAMESPACE", ("worker-" + std::to_string(getpid())).c_str(), 1);
    lumo_web_peer peer;
    lumo_web_update_routes routes(peer);
    ASSERT_GT(peer.start(), 0);
    // The served version matches the 1.0.0 written to VERSION below.
    routes.set_version({"1.0.0", peer.base_url() + "files/none.deb", "0", ""});
    lumo_test::TempDir data, program;
    std::ofstream(program.file("VERSION")) << "1.0.0\n";
    lumo_update_settings settings;
    settings.base_url = peer.base_url();
    settings.gift_server_port = 0;  // any free port
    never_asked asker;
    lumo_named_event done;
    ASSERT_TRUE(lumo_open_ok(done.open_or_create("Global\\lumo_update_done", true, false)));
    {
        lumo_update_worker worker(settings, data.path().string() + "/",
                                  program.path().string() + "/", asker);
        ASSERT_EQ(worker.prepare(), 0);
        ASSERT_EQ(worker.start(), 0);
        for (const char* folder : {"histroy", "gifts", "png_flv"}) {
            SCOPED_TRACE(folder);
            EXPECT_TRUE(fs::is_directory(data.file(folder)));
        }
        // The worker is expected to signal this named event within 60 seconds of start.
        EXPECT_EQ(done.wait(60000), lumo_wait_result::signalled);
        // The gift synchronisation runs beside the check: it has its store and asks for a list.
        EXPECT_TRUE(lumo_test::wait_until(
            [&] { return peer.requests("/uploads/getGiftList") == 1; }, std::chrono::seconds(60)));
        EXPECT_TRUE(fs::exists(data.file("res.db")));
        worker.stop();
    }
    // Counted after the worker is destroyed, so this covers the whole run: exactly one version
    // request.
    EXPECT_EQ(peer.requests("/uploads/getVersion"), 1);
    unsetenv("LUMO_OBJECT_NAMESPACE");
}

}  // namespace
