/*
 * Tests CDataDirs, which resolves a file name across a data folder, a backup folder inside it and
 * a program folder. get_path returns the data path if the file is there; otherwise it copies the
 * backup copy into the data folder; otherwise it copies the program copy into the backup folder
 * and then into the data folder; if no copy exists it returns an empty string. get_path creates
 * both folders, and backup copies the data file to the backup folder, or back again when
 * restoring.
 */
#include "settings/data_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assistant_test_util.h"

namespace {

using lumo_test::read_file;
using lumo_test::write_file;

}  // namespace

TEST(DataDirs, GetPathFindsOrRestoresTheFile) {
    const struct {
        const char* name;
        const char* in_data;
        const char* in_backup;
        const char* in_program;
        const char* expected;  // content of the data file afterwards; null: not found
    } cases[] = {
        {"data file is used as it is", "data", "backup", "program", "data"},
        {"backup copy is copied back", nullptr, "backup", "program", "backup"},
        {"program copy goes through the backup", nullptr, nullptr, "program", "program"},
        {"nowhere: empty result", nullptr, nullptr, nullptr, nullptr},
    };
    // Each case starts from a fresh temporary folder so copies left by one case cannot feed the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lumo_test::TempDir dir;
        CDataDirs dirs(dir.file("data"), dir.file("data/histroy"), dir.file("program"));
        std::filesystem::create_directories(dir.file("data/histroy"));
        std::filesystem::create_directories(dir.file("program"));
        if (c.in_data)
            write_file(dir.file("data/Config.ini"), c.in_data);
        if (c.in_backup)
            write_file(dir.file("data/histroy/Config.ini"), c.in_backup);
        if (c.in_program)
            write_file(dir.file("program/Config.ini"), c.in_program);

        const std::string path = dirs.get_path("Config.ini");
        if (c.expected == nullptr) {
            EXPECT_EQ("", path);
            EXPECT_FALSE(std::filesystem::exists(dir.file("data/Config.ini")));
            continue;
        }
        EXPECT_EQ(dir.file("data/Config.ini"), path);
        EXPECT_EQ(c.expected, read_file(path));
        // Only in the program-copy case must the backup folder now hold that copy too.
        if (c.in_program && !c.in_backup && !c.in_data) {
            EXPECT_EQ("program", read_file(dir.file("data/histroy/Config.ini")));
        }
    }
}

TEST(DataDirs, GetPathCreatesBothFolders) {
    lumo_test::TempDir dir;
    // The data folder is nested two levels deep and neither level exists; both folders are created
    // even though the file is not found.
    CDataDirs dirs(dir.file("a/b"), dir.file("a/b/histroy"), dir.file("program"));
    EXPECT_EQ("", dirs.get_path("res.xml"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/histroy")));
}

TEST(DataDirs, BackupCopiesBothWays) {
    lumo_test::TempDir dir;
    CDataDirs dirs(dir.file("data"), dir.file("data/histroy"), dir.file("program"));
    dirs.get_path("res.xml");
    // backup returns false when the data file is missing; with true as the second argument it
    // copies the backup copy over the data file, replacing "broken" with "one".
    EXPECT_FALSE(dirs.backup("res.xml", false));  // nothing to copy yet
    write_file(dir.file("data/res.xml"), "one");
    ASSERT_TRUE(dirs.backup("res.xml", false));
    EXPECT_EQ("one", read_file(dir.file("data/histroy/res.xml")));
    write_file(dir.file("data/res.xml"), "broken");
    ASSERT_TRUE(dirs.backup("res.xml", true));
    EXPECT_EQ("one", read_file(dir.file("data/res.xml")));
}
