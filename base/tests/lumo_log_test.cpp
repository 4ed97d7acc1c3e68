#include "lumo_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "lumo_test_support.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LumoLog : public ::testing::Test {
protected:
    void TearDown() override {
        vfs_log_close();
        vfs_log_set_rotation(8u << 20, 3);
    }
    lumo_test::TempDir dir_;
};

TEST_F(LumoLog, WritesOneStampedLinePerCall) {
    const std::string path = dir_.file("halvorn.log");
    ASSERT_EQ(vfs_log_init(path.c_str()), 0);
    debug_info("open camera %d", 3);
    debug_info("two lines\n");
    auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 2u);
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, stamped)) << lines[0];
    EXPECT_EQ(m[1], "open camera 3");
    ASSERT_TRUE(std::regex_match(lines[1], m, stamped)) << lines[1];
    EXPECT_EQ(m[1], "two lines");
}

TEST_F(LumoLog, InitOpensOnceAndFailsOnUnwritablePath) {
    EXPECT_EQ(vfs_log_init(dir_.file("missing/dir/x.log").c_str()), -1);
    EXPECT_EQ(vfs_log_init(nullptr), -1);
    ASSERT_EQ(vfs_log_init(dir_.file("first.log").c_str()), 0);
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
            for (int i = 0; i < kLines; ++i) debug_info("worker %d line %d end", t, i);
        });
    }
    for (auto& t : threads) t.join();
    auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    const std::regex whole(R"(.* \[\d+\] worker (\d) line (\d+) end)");
    std::vector<int> per_thread(kThreads, 0);
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        ++per_thread[std::stoi(m[1])];
    }
    for (int count : per_thread) EXPECT_EQ(count, kLines);
}

TEST_F(LumoLog, RotationBoundsTheDiskUse) {
    const std::string path = dir_.file("rot.log");
    vfs_log_set_rotation(4096, 2);
    ASSERT_EQ(vfs_log_init(path.c_str()), 0);
    for (int i = 0; i < 2000; ++i) debug_info("line %d of the rotation test", i);
    EXPECT_LE(std::filesystem::file_size(path), 4096u);
    EXPECT_TRUE(std::filesystem::exists(path + ".1"));
    EXPECT_TRUE(std::filesystem::exists(path + ".2"));
    EXPECT_FALSE(std::filesystem::exists(path + ".3"));
    auto last = read_lines(path);
    ASSERT_FALSE(last.empty());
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
    EXPECT_LT(lines[0].size(), 4096u);
}

}  // namespace
