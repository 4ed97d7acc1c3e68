/*
 * Tests named message windows: lumo_msg_window binds a name to a Unix socket in XDG_RUNTIME_DIR,
 * and other processes post three-number messages or send copy-data byte blocks to it by that name.
 * The fixture points XDG_RUNTIME_DIR at its own TempDir, which the helper processes inherit, and
 * names the window after the test's process id. Handlers run on the window's own thread, so they
 * append to posted_ and copied_ under mutex_; tests wait for a count with wait_until before
 * locking and reading the entries. TearDown destroys the window before restoring the variable.
 */
#include "lumo_window_msg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform_test_util.h"

namespace {

using namespace std::chrono_literals;
using platform_test::finish_helper;
using platform_test::run_helper;
using platform_test::start_helper;

// One entry per posted message; thread records where the handler ran.
struct Posted {
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
    std::thread::id thread;
};

// sender_pid lets tests check that the receiving side reports which process sent the data.
struct Copied {
    uint64_t dw_data;
    std::string bytes;
    int sender_pid;
};

// A window whose handlers record what arrives. The runtime folder is the test's own, and the
// helpers inherit it through the environment.
class PlatformWindowMsg : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved_ = old != nullptr ? old : "";
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        // The process id in the name gives each test process its own window name.
        name_ = "lumo_check_update_" + std::to_string(getpid());
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so window_ would outlive mutex_ and the vectors;
        // destroying it here stops handlers from touching them afterwards.
        window_.destroy();
        if (saved_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        }
    }
    int create_window(const std::string& name) {
        // The copy-data handler copies size bytes into a std::string so that the data outlives the
        // call.
        return window_.create(
            name,
            [this](uint32_t msg, uint64_t wparam, int64_t lparam) {
                std::lock_guard<std::mutex> guard(mutex_);
                posted_.push_back({msg, wparam, lparam, std::this_thread::get_id()});
            },
            [this](uint64_t dw_data, const void* data, size_t size, int sender_pid) {
                std::lock_guard<std::mutex> guard(mutex_);
                copied_.push_back(
                    {dw_data, std::string(static_cast<const char*>(data), size), sender_pid});
            });
    }
    // Locked because the window thread may be appending at the same time.
    size_t posted_count() {
        std::lock_guard<std::mutex> guard(mutex_);
        return posted_.size();
    }
    size_t copied_count() {
        std::lock_guard<std::mutex> guard(mutex_);
        return copied_.size();
    }

    lumo_test::TempDir runtime_;
    std::string saved_;
    std::string name_;
    lumo_msg_window window_;
    std::mutex mutex_;
    std::vector<Posted> posted_;
    std::vector<Copied> copied_;
};

TEST_F(PlatformWindowMsg, PostFromAnotherProcessArrivesOnTheWindowThread) {
    ASSERT_EQ(create_window(name_), 0);
    EXPECT_TRUE(lumo_find_window(name_));
    // The helper's "post" takes the window name, the message number, wparam and lparam; message
    // 2024 is expected to arrive as LUMO_WM_CHECK_UPDATE.
    EXPECT_EQ(run_helper({"post", name_, "2024", "0", "57"}), 0);
    // An all-ones wparam and a negative lparam check that both keep their full 64-bit width and
    // their sign across processes.
    EXPECT_EQ(run_helper({"post", name_, "2024", "0xFFFFFFFFFFFFFFFF", "-2"}), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return posted_count() == 2; }));
    std::lock_guard<std::mutex> guard(mutex_);
    EXPECT_EQ(posted_[0].msg, LUMO_WM_CHECK_UPDATE);
    EXPECT_EQ(posted_[0].wparam, 0u);
    EXPECT_EQ(posted_[0].lparam, 57);
    // The handler ran on a thread other than the test's own.
    EXPECT_NE(posted_[0].thread, std::this_thread::get_id());
    EXPECT_EQ(posted_[1].wparam, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(posted_[1].lparam, -2);
}

TEST_F(PlatformWindowMsg, CopyDataFromAnotherProcessArrivesWithBytesAndSender) {
    ASSERT_EQ(create_window("upload_msg_" + std::to_string(getpid())), 0);
    // Starting and then finishing the helper gives its pid, to compare with the reported sender.
    const pid_t sender = start_helper({"copy", window_.name(), "7", "file_name.flv with blanks"});
    EXPECT_EQ(finish_helper(sender), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return copied_count() == 1; }));
    std::lock_guard<std::mutex> guard(mutex_);
    EXPECT_EQ(copied_[0].dw_data, 7u);
    EXPECT_EQ(copied_[0].bytes, "file_name.flv with blanks");
    EXPECT_EQ(copied_[0].sender_pid, sender);
}

TEST_F(PlatformWindowMsg, UploadRecordArrivesByteForByte) {
    // The 348-byte record: name 50, path 260, type 30, size and time.
    struct upload_record {
        char file_name[50];
        char file_path[260];
        char file_type[30];
        int32_t file_size;
        int32_t file_time;
    } record{};
    // 50 + 260 + 30 = 340 bytes of text plus two 4-byte integers make 348 with no padding, so the
    // byte layout is fixed.
    static_assert(sizeof(upload_record) == 348);
    std::strcpy(record.file_name, "show");
    std::strcpy(record.file_path, "/home/p/show.flv");
    std::strcpy(record.file_type, "flv");
    record.file_size = 123456;
    record.file_time = -1;
    ASSERT_EQ(create_window(name_), 0);
    // Sent from this process, so the reported sender must be getpid().
    ASSERT_EQ(lumo_send_copy_data(name_, 0, &record, sizeof record), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return copied_count() == 1; }));
    std::lock_guard<std::mutex> guard(mutex_);
    ASSERT_EQ(copied_[0].bytes.size(), sizeof record);
    // The whole struct is compared, including the zero bytes that record{} left after each string.
    EXPECT_EQ(std::memcmp(copied_[0].bytes.data(), &record, sizeof record), 0);
    EXPECT_EQ(copied_[0].sender_pid, getpid());
}

TEST_F(PlatformWindowMsg, ManyMessagesArriveAllAndInOrderEvenWhenTheHandlerIsSlow) {
    ASSERT_EQ(
        window_.create(name_,
                       [this](uint32_t msg, uint64_t wparam, int64_t lparam) {
                           // Every hundredth message sleeps 2 ms, 30 slow calls in all, so
                           // messages pile up while the handler is busy.
                           if (wparam % 100 == 0)
                               std::this_thread::sleep_for(2ms);
                           std::lock_guard<std::mutex> guard(mutex_);
                           posted_.push_back({msg, wparam, lparam, std::this_thread::get_id()});
                       }),
        0);
    EXPECT_EQ(run_helper({"post-many", name_, "3000"}), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return posted_count() == 3000; }));
    std::lock_guard<std::mutex> guard(mutex_);
    for (uint64_t i = 0; i < posted_.size(); ++i)
        ASSERT_EQ(posted_[i].wparam, i);
}

TEST_F(PlatformWindowMsg, NoWindowMeansFailure) {
    EXPECT_FALSE(lumo_find_window(name_));
    // Posting to a name no window holds fails with ENOENT, and the helper's "post" exits with 1.
    EXPECT_EQ(lumo_post_window_message(name_, 2024, 2, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(lumo_send_copy_data(name_, 0, "x", 1), -1);
    EXPECT_EQ(run_helper({"post", name_, "2024", "2", "0"}), 1);
}

TEST_F(PlatformWindowMsg, NameIsTakenOnceAndFreedByDestroy) {
    ASSERT_EQ(create_window(name_), 0);
    lumo_msg_window second;
    // While the name is held, a second window cannot take it, and errno is EADDRINUSE.
    EXPECT_EQ(second.create(name_, nullptr), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    // The same object cannot create a second window while its first exists.
    EXPECT_EQ(create_window(name_), -1) << "one window object makes one window";
    window_.destroy();
    EXPECT_FALSE(lumo_find_window(name_));
    EXPECT_EQ(lumo_post_window_message(name_, 2024, 0, 1), -1);
    // After destroy the name is free again, and a window without a post handler still accepts
    // posts.
    EXPECT_EQ(second.create(name_, nullptr), 0);
    EXPECT_TRUE(lumo_find_window(name_));
    EXPECT_EQ(lumo_post_window_message(name_, 2024, 0, 1), 0) << "no handler: dropped quietly";
}

TEST_F(PlatformWindowMsg, WindowOfAKilledProgramIsReplaced) {
    const std::string ready = runtime_.file("ready");
    // The helper's "window" command creates a window under the name and then creates the ready
    // file.
    const pid_t owner = start_helper({"window", name_, ready});
    ASSERT_TRUE(platform_test::wait_for_file(ready));
    EXPECT_TRUE(lumo_find_window(name_));
    EXPECT_EQ(create_window(name_), -1) << "the live window owns the name";
    kill(owner, SIGKILL);
    EXPECT_EQ(finish_helper(owner), -SIGKILL);
    struct stat st;
    // SIGKILL leaves the socket file in place, so finding a window must check that someone is
    // listening, not only that the file exists.
    EXPECT_EQ(stat(lumo_window_socket_path(name_).c_str(), &st), 0) << "its socket file stays";
    EXPECT_FALSE(lumo_find_window(name_)) << "but nobody reads it";
    // Creating must take over the name from the dead owner's leftover socket.
    ASSERT_EQ(create_window(name_), 0);
    EXPECT_EQ(run_helper({"post", name_, "2024", "2", "0"}), 0);
    EXPECT_TRUE(lumo_test::wait_until([&] { return posted_count() == 1; }));
}

TEST_F(PlatformWindowMsg, DestroyReturnsAfterARunningHandler) {
    std::atomic<bool> in_handler{false}, handler_done{false};
    ASSERT_EQ(window_.create(name_,
                             [&](uint32_t, uint64_t, int64_t) {
                                 in_handler = true;
                                 std::this_thread::sleep_for(200ms);
                                 handler_done = true;
                             }),
              0);
    ASSERT_EQ(lumo_post_window_message(name_, 1, 0, 0), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return in_handler.load(); }));
    // destroy is called while the handler sleeps, and it must not return before the handler has
    // finished.
    window_.destroy();
    EXPECT_TRUE(handler_done);
}

TEST_F(PlatformWindowMsg, CopyDataLimits) {
    ASSERT_EQ(create_window(name_), 0);
    std::string big(LUMO_COPY_DATA_MAX, 'b');
    // Exactly LUMO_COPY_DATA_MAX bytes are accepted; one byte more fails with EMSGSIZE and is
    // never delivered, so only two blocks arrive.
    EXPECT_EQ(lumo_send_copy_data(name_, 1, big.data(), big.size()), 0);
    EXPECT_EQ(lumo_send_copy_data(name_, 2, big.data(), big.size() + 1), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    // A null pointer with size 0 is sent and arrives as an empty block.
    EXPECT_EQ(lumo_send_copy_data(name_, 3, nullptr, 0), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return copied_count() == 2; }));
    std::lock_guard<std::mutex> guard(mutex_);
    EXPECT_EQ(copied_[0].bytes, big);
    EXPECT_EQ(copied_[1].dw_data, 3u);
    EXPECT_EQ(copied_[1].bytes, "");
}

TEST_F(PlatformWindowMsg, SocketIsPrivateToTheUser) {
    ASSERT_EQ(create_window(name_), 0);
    const std::string path = lumo_window_socket_path(name_);
    // The socket path is XDG_RUNTIME_DIR plus "lumo-" and the name.
    EXPECT_EQ(path, runtime_.file("lumo-" + name_));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner may read and write the socket.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A Unix socket path has a small fixed size limit, so a 200-character name gives no path and
    // the empty string is returned.
    EXPECT_EQ(lumo_window_socket_path(std::string(200, 'n')), "") << "too long for a socket";
}

}  // namespace
