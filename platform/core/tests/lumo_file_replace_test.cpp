/*
 * Checks lumo_replace_file: the new content replaces the whole file and may hold NUL bytes, no
 * ".new" temporary is left behind, and a missing parent folder or a folder in the file's place
 * makes it fail without creating anything.
 */
#include "lumo_file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lumo_test_support.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileReplace, TheWholeFileIsSwappedOrNothingChanges) {
    lumo_test::TempDir dir;
    const std::string path = dir.file("catalogue");
    ASSERT_EQ(lumo_replace_file(path, "first"), 0);
    // The length constructor keeps all 12 bytes, including the embedded NUL and "line" after it.
    const std::string second("second\n\0line", 12);
    ASSERT_EQ(lumo_replace_file(path, second), 0);
    EXPECT_EQ(read_file(path), second);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    // A missing parent folder fails, and the folder is not created for it.
    EXPECT_EQ(lumo_replace_file(dir.file("missing/catalogue"), "x"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    // A folder where the file should be: the rename fails, nothing is left behind.
    std::filesystem::create_directories(dir.file("taken/inner"));
    EXPECT_EQ(lumo_replace_file(dir.file("taken"), "x"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("taken.new")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
}

}  // namespace
