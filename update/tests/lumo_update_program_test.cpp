// LumoUpdate as a program: started the way the assistant and the launcher start it, with its own
// data folder, named objects and windows, against the web peer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_named_object.h"
#include "lumo_process.h"
#include "lumo_test_support.h"
#include "lumo_update_md5.h"
#include "lumo_web_peer.h"
#include "lumo_web_update_routes.h"
#include "lumo_window_msg.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UpdateProgram : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LUMO_OBJECT_NAMESPACE", ("program-" + std::to_string(getpid())).c_str(), 1);
        setenv("LUMO_DATA_HOME", data_.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", data_.path().c_str(), 1);
        setenv("LUMO_INSTALLER_RECORD", data_.file("installed").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        ASSERT_GT(peer_.start(), 0);
        write_settings(std::string(LUMO_TEST_INSTALLER) + " {package}");
        ASSERT_TRUE(lumo_open_ok(exit_.open_or_create("Global\\lumo_exit", true, false)));
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            kill(pid, SIGTERM);
            lumo_wait_process(pid, 20000);
        }
        unsetenv("LUMO_OBJECT_NAMESPACE");
    }

    void write_settings(const std::string& installer) {
        std::ofstream(data_.file("serverip.ini"))
            << "[SER_IP]\nip=" << peer_.base_url() << "\n[UPDATE]\ninstaller=" << installer << "\n";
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
        int code = -100;
        EXPECT_EQ(lumo_wait_process(pid, 60000, &code), 0);
        started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
        return code;
    }

    lumo_test::TempDir data_;
    lumo_web_peer peer_;
    lumo_web_update_routes routes_{peer_};
    lumo_named_event exit_;
    std::vector<pid_t> started_;
};

TEST_F(UpdateProgram, SecondCopyEndsAtOnceAndTheExitEventEndsTheFirst) {
    routes_.set_version({"0.0.1", "", "0", ""});
    const pid_t first = start();
    ASSERT_TRUE(lumo_test::wait_until([&] { return peer_.requests("/uploads/getVersion") == 1; }));
    EXPECT_EQ(wait_end(start()), 0);
    EXPECT_EQ(peer_.requests("/uploads/getVersion"), 1);
    exit_.set();
    EXPECT_EQ(wait_end(first), 0);
}

TEST_F(UpdateProgram, WithoutAnyServerFileItEndsAtStart) {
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
    ASSERT_EQ(window.create("lumo_check_update",
                            [&](uint32_t, uint64_t w, int64_t l) {
                                std::lock_guard<std::mutex> guard(mutex);
                                messages.emplace_back(w, l);
                            }),
              0);
    lumo_test::TempDir assistant_dir;
    const std::string assistant = assistant_dir.file("LumoAssistant");
    fs::copy_file("/bin/sleep", assistant);
    start(assistant, {"120"});
    const std::string data(300000, 'u');
    routes_.offer_package("99.0.1", "Lumo_setup_v99_0_1.deb", data);
    const pid_t updater = start(LUMO_UPDATE_PROGRAM, {"--speed", "7"});
    ASSERT_EQ(exit_.wait(120000), lumo_wait_result::signalled);
    EXPECT_EQ(wait_end(updater), 0);
    const std::string package = data_.file("ok_Lumo_setup_v99_0_1.deb");
    ASSERT_TRUE(lumo_test::wait_until([&] { return fs::exists(data_.file("installed")); }));
    EXPECT_EQ(read_file(data_.file("installed")), package + "\n");
    EXPECT_EQ(lumo_md5_of_file(package), lumo_md5_of_bytes(data));
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), std::make_pair(uint64_t{0}, int64_t{100}));
    const std::string log = read_file(data_.file("LumoUpdate.log"));
    EXPECT_NE(log.find("arg[2]:\t7"), std::string::npos);
    EXPECT_NE(log.find("新版程序运行成功"), std::string::npos);
}

}  // namespace
