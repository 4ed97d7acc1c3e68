/*
 * Checks how the path helpers pick and create the per-user folders from environment variables: the
 * data folder with its backup and dump subfolders, a private temp folder, the runtime and config
 * homes, and the running executable's own folder. The fixture saves six variables before each test
 * and puts them back afterwards, and each test points the variables into its own TempDir so that
 * created folders land there. Expectations compare whole strings, so they also pin that a returned
 * folder ends in one slash and that a folder that cannot be made comes back as an empty string.
 */
#include "lumo_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "lumo_test_support.h"

namespace {

// Each test runs in its own process (CTest), so changing the environment is safe; the fixture
// still puts back what it changed for runs of the whole executable.
class PlatformPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // The list must name every variable that any test sets or unsets, or TearDown would leave
        // that change behind for later tests in the same executable.
        for (const char* name : {"LUMO_DATA_HOME", "XDG_DATA_HOME", "HOME", "TMPDIR",
                                 "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is saved as the marker "\x01" so that TearDown can tell "was
            // unset" apart from "was set to the empty string".
            saved_.emplace_back(name, value != nullptr ? value : "\x01");
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value == "\x01") {
                unsetenv(name.c_str());
            } else {
                // The overwrite flag 1 is needed because the test may have set its own value in
                // the meantime.
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
    }
    bool is_dir(const std::string& path) { return std::filesystem::is_directory(path); }

    lumo_test::TempDir temp_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(PlatformPaths, DataDirComesFromLumoDataHomeFirst) {
    setenv("LUMO_DATA_HOME", temp_.file("data/here").c_str(), 1);
    setenv("XDG_DATA_HOME", temp_.file("xdg").c_str(), 1);
    // LUMO_DATA_HOME is used as given with a slash added, and it wins even though XDG_DATA_HOME is
    // also set; the call also creates the folder, including the missing parent "data".
    EXPECT_EQ(lumo_data_dir(), temp_.file("data/here") + "/");
    EXPECT_TRUE(is_dir(temp_.file("data/here")));
}

TEST_F(PlatformPaths, DataDirFallsBackToXdgDataHomeThenHome) {
    // Unset explicitly, because the inherited environment may hold LUMO_DATA_HOME and it would win
    // over XDG_DATA_HOME.
    unsetenv("LUMO_DATA_HOME");
    setenv("XDG_DATA_HOME", temp_.file("xdg").c_str(), 1);
    // Under XDG_DATA_HOME the subfolder "halvorn/" is added; under HOME it is
    // ".local/share/halvorn/", so HOME=/t gives /t/.local/share/halvorn/.
    EXPECT_EQ(lumo_data_dir(), temp_.file("xdg") + "/halvorn/");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", temp_.path().c_str(), 1);
    EXPECT_EQ(lumo_data_dir(), temp_.file(".local/share/halvorn/"));
    EXPECT_TRUE(is_dir(temp_.file(".local/share/halvorn")));
}

TEST_F(PlatformPaths, BackupAndDumpDirsLiveInTheDataDir) {
    setenv("LUMO_DATA_HOME", temp_.file("d").c_str(), 1);
    // Both subfolders sit inside the data folder taken from LUMO_DATA_HOME, and both are created
    // by the call that returns them.
    EXPECT_EQ(lumo_backup_dir(), temp_.file("d/histroy/"));
    EXPECT_EQ(lumo_dump_dir(), temp_.file("d/dump/"));
    EXPECT_TRUE(is_dir(temp_.file("d/histroy")));
    EXPECT_TRUE(is_dir(temp_.file("d/dump")));
}

TEST_F(PlatformPaths, DataDirThatCannotBeMadeIsEmpty) {
    const std::string file = temp_.file("a_file");
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A path below a regular file can never be created, because its parent is not a folder.
    setenv("LUMO_DATA_HOME", (file + "/below").c_str(), 1);
    // Failure shows as an empty string, and lumo_backup_dir passes that on instead of appending
    // its subfolder to it.
    EXPECT_EQ(lumo_data_dir(), "");
    EXPECT_EQ(lumo_backup_dir(), "");
}

TEST_F(PlatformPaths, TempDirIsAPrivateFolderPerUser) {
    setenv("TMPDIR", temp_.path().c_str(), 1);
    // The name is TMPDIR plus "lumo-" and the effective uid, so euid 1000 gives <temp>/lumo-1000/.
    const std::string expected = temp_.file("lumo-" + std::to_string(geteuid()) + "/");
    EXPECT_EQ(lumo_temp_dir(), expected);
    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    // The mask 0777 drops the file-type bits, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Widening the mode and calling again checks that the mode is set back to 0700 on each call,
    // not only when the folder is made.
    chmod(expected.c_str(), 0755);
    EXPECT_EQ(lumo_temp_dir(), expected);
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "made private again";
}

TEST_F(PlatformPaths, TempDirOwnedByAnotherUserIsRefused) {
    // Handing a folder to another owner with chown needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's folder";
    setenv("TMPDIR", temp_.path().c_str(), 1);
    // Under root the euid is 0, so this is the name lumo_temp_dir will look for.
    const std::string dir = temp_.file("lumo-0");
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    // A folder of that name owned by another uid is not used, and the empty string is returned
    // instead.
    EXPECT_EQ(lumo_temp_dir(), "");
}

TEST_F(PlatformPaths, RuntimeDirIsXdgRuntimeDirElseTempDir) {
    setenv("TMPDIR", temp_.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", temp_.file("run").c_str(), 1);
    // XDG_RUNTIME_DIR names a folder that does not exist yet, so the temp folder is used instead
    // and the runtime folder is not created.
    EXPECT_EQ(lumo_runtime_dir(), lumo_temp_dir()) << "a missing runtime folder is not used";
    std::filesystem::create_directory(temp_.file("run"));
    EXPECT_EQ(lumo_runtime_dir(), temp_.file("run/"));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(lumo_runtime_dir(), lumo_temp_dir());
}

TEST_F(PlatformPaths, ConfigHomeIsXdgConfigHomeElseDotConfig) {
    setenv("XDG_CONFIG_HOME", temp_.file("cfg").c_str(), 1);
    EXPECT_EQ(lumo_config_home(), temp_.file("cfg/"));
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", temp_.path().c_str(), 1);
    // Without XDG_CONFIG_HOME the folder is HOME plus ".config/".
    EXPECT_EQ(lumo_config_home(), temp_.file(".config/"));
}

TEST_F(PlatformPaths, ProgramDirIsTheFolderOfTheRunningExecutable) {
    const std::string program = lumo_program_path();
    ASSERT_FALSE(program.empty());
    // The test binary is expected to be named platform_paths_test, which differs from this source
    // file's name.
    EXPECT_NE(program.find("platform_paths_test"), std::string::npos);
    const std::string dir = lumo_program_dir();
    // The program folder is the program path minus its file name, with the slash kept, so joining
    // them gives the path back.
    EXPECT_EQ(dir + "platform_paths_test", program);
    const auto before = std::filesystem::current_path();
    // Moving the working directory away first makes lumo_enter_program_dir actually change it.
    chdir(temp_.path().c_str());
    EXPECT_EQ(lumo_enter_program_dir(), 0);
    // current_path has no trailing slash, so lumo_with_slash puts it in the same form as
    // lumo_program_dir.
    EXPECT_EQ(lumo_with_slash(std::filesystem::current_path().string()), dir);
    // Restored so later tests in the same executable resolve relative paths as before.
    std::filesystem::current_path(before);
}

TEST_F(PlatformPaths, MakeDirsCreatesParentsAndAcceptsExistingFolders) {
    EXPECT_EQ(lumo_make_dirs(temp_.file("x/y/z")), 0);
    EXPECT_TRUE(is_dir(temp_.file("x/y/z")));
    // A trailing slash and a folder that already exists both still give 0.
    EXPECT_EQ(lumo_make_dirs(temp_.file("x/y/z/")), 0);
    EXPECT_EQ(lumo_make_dirs(""), -1);
}

TEST(PlatformPathsText, WithSlashAddsOneSlash) {
    EXPECT_EQ(lumo_with_slash("/a"), "/a/");
    EXPECT_EQ(lumo_with_slash("/a/"), "/a/");
    // An empty path stays empty rather than becoming "/", so an empty failure result stays
    // recognisable.
    EXPECT_EQ(lumo_with_slash(""), "");
}

}  // namespace
