#include "lumo_publish_targets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "lumo_test_support.h"

TEST(PublishTargets, SavedWithOwnerOnlyRightsAndReadBack) {
    lumo_test::TempDir dir;
    const std::string path = dir.file(LUMO_PUBLISH_TARGETS_FILE);
    {
        // An older file readable by everyone is replaced by one only its owner reads.
        std::ofstream old(path);
        old << "[target]\nurl=rtmp://old/live\n";
    }
    chmod(path.c_str(), 0644);
    const std::vector<lumo_publish_target> targets = {
        {"rtmp://127.0.0.1:1935/live", "s3cr3t=1&x"},
        {"srt://127.0.0.1:9000?streamid=k2", ""},
    };
    ASSERT_TRUE(lumo_save_publish_targets(path, targets));
    struct stat info {};
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    std::vector<lumo_publish_target> loaded;
    ASSERT_TRUE(lumo_load_publish_targets(path, loaded));
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ(targets[0].url, loaded[0].url);
    EXPECT_EQ(targets[0].key, loaded[0].key);
    EXPECT_EQ(targets[1].url, loaded[1].url);
    EXPECT_EQ("", loaded[1].key);
}

TEST(PublishTargets, MissingFileIsNoTargetsAndALineBreakIsRefused) {
    lumo_test::TempDir dir;
    const std::string path = dir.file(LUMO_PUBLISH_TARGETS_FILE);
    std::vector<lumo_publish_target> loaded = {{"x", "y"}};
    EXPECT_TRUE(lumo_load_publish_targets(path, loaded));
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(lumo_save_publish_targets(path, {{"rtmp://h/live", "k\n[target]"}}));
    EXPECT_FALSE(std::filesystem::exists(path));
}
