/*
 * Exercises the process-wide debug log through its C functions on files in a fresh TempDir,
 * reading the results back as lines. message_of checks and strips the timestamp and thread prefix,
 * so each test compares message text only. TearDown closes the log and restores the default
 * rotation, because the log state outlives each test.
 */
#include "lumo_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumo_test_support.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The text of a log line after its "YYYY-MM-DD hh:mm:ss.mmm [thread] " prefix, or nothing when
// the line does not have that prefix.
std::optional<std::string> message_of(const std::string& line) {
    // consumed stays -1 unless sscanf gets through the whole prefix to %n.
    int year, month, day, hour, minute, second, millis, thread, consumed = -1;
    const int fields =
        std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d [%d] %n", &year, &month, &day, &hour,
                    &minute, &second, &millis, &thread, &consumed);
    // %4d and %2d also accept shorter numbers and skip spaces, so fixed positions pin the exact
    // layout: '-' at 4, '.' at 19 and the space after the milliseconds at 23.
    if (fields != 8 || consumed < 0 || line[4] != '-' || line[19] != '.' || line[23] != ' ') {
        return std::nullopt;
    }
    return line.substr(static_cast<size_t>(consumed));
}

class LumoLog : public ::testing::Test {
protected:
    void TearDown() override {
        vfs_log_close();
        // These are the same defaults LogState starts with: 8 MiB and 3 copies.
        vfs_log_set_rotation(8u << 20, 3);
    }
    lumo_test::TempDir dir_;
};

TEST_F(LumoLog, WritesOneStampedLinePerCall) {
    const std::string path = dir_.file("halvorn.log");
    ASSERT_EQ(vfs_log_init(path.c_str()), 0);
    debug_info("open camera %d", 3);
    // The trailing newline is dropped, so this call gives one line rather than a line and an empty
    // one.
    debug_info("two lines\n");
    auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(message_of(lines[0]), "open camera 3") << lines[0];
    EXPECT_EQ(message_of(lines[1]), "two lines") << lines[1];
}

TEST_F(LumoLog, InitOpensOnceAndFailsOnUnwritablePath) {
    EXPECT_EQ(vfs_log_init(dir_.file("missing/dir/x.log").c_str()), -1);
    EXPECT_EQ(vfs_log_init(nullptr), -1);
    ASSERT_EQ(vfs_log_init(dir_.file("first.log").c_str()), 0);
    // The second init returns 0 but keeps first.log open, so second.log is never created.
    EXPECT_EQ(vfs_log_init(dir_.file("second.log").c_str()), 0);
    debug_info("kept in the first file");
    EXPECT_EQ(read_lines(dir_.file("first.log")).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("second.log")));
}

TEST_F(LumoLog, ManyThreadsProduceWholeLines) {
    const std::string path = dir_.file("threads.log");
    ASSERT_EQ(vfs_log_init(path.c_str()), 0);
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                debug_info("worker %d line %d end", t, i);
        });
    }
    for (auto& t : threads)
        t.join();
    auto lines = read_lines(path);
    // 8 × 500 = 4000 lines; any torn or merged write would change the count.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::vector<int> per_thread(kThreads, 0);
    for (const auto& line : lines) {
        const std::optional<std::string> text = message_of(line);
        ASSERT_TRUE(text.has_value()) << line;
        int worker = -1, index = -1, consumed = -1;
        std::sscanf(text->c_str(), "worker %d line %d end%n", &worker, &index, &consumed);
        // %n reaching the end of the text shows that no other thread's bytes landed inside the
        // line.
        ASSERT_EQ(consumed, static_cast<int>(text->size())) << line;
        ASSERT_TRUE(worker >= 0 && worker < kThreads) << line;
        ++per_thread[worker];
    }
    for (int count : per_thread)
        EXPECT_EQ(count, kLines);
}

TEST_F(LumoLog, RotationBoundsTheDiskUse) {
    const std::string path = dir_.file("rot.log");
    // With keep 2, only .1 and .2 may exist, while 2000 lines add up to many times 4096 bytes.
    vfs_log_set_rotation(4096, 2);
    ASSERT_EQ(vfs_log_init(path.c_str()), 0);
    for (int i = 0; i < 2000; ++i)
        debug_info("line %d of the rotation test", i);
    EXPECT_LE(std::filesystem::file_size(path), 4096u);
    EXPECT_TRUE(std::filesystem::exists(path + ".1"));
    EXPECT_TRUE(std::filesystem::exists(path + ".2"));
    EXPECT_FALSE(std::filesystem::exists(path + ".3"));
    auto last = read_lines(path);
    ASSERT_FALSE(last.empty());
    // Rotation happens before a write, never after, so the last line is always in the current
    // file.
    EXPECT_NE(last.back().find("line 1999 of"), std::string::npos);
}

TEST_F(LumoLog, OverlongTextIsCutToOneLine) {
    const std::string path = dir_.file("long.log");
    ASSERT_EQ(vfs_log_init(path.c_str()), 0);
    std::string big(10000, 'x');
    debug_info("%s", big.c_str());
    debug_info("after");
    auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 2u);
    // 10000 characters are cut to under 4096, and the next call still starts its own line.
    EXPECT_LT(lines[0].size(), 4096u);
}

}  // namespace
