#include "lumo_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "lumo_paths.h"
#include "platform_test_util.h"

namespace {

class PlatformRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // An unset and an empty old value both become "", so TearDown unsets the variable in
        // either case.
        saved_ = old != nullptr ? old : "";
        setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        }
    }
    lumo_test::TempDir temp_;
    std::string saved_;
};

TEST_F(PlatformRegistry, FileLivesInTheConfigFolder) {
    // The file is the config home plus "halv/registry.ini".
    EXPECT_EQ(lumo_registry_path(), temp_.file("halv/registry.ini"));
}

TEST_F(PlatformRegistry, MissingFileKeyOrValueReadsAsFailure) {
    std::string value = "untouched";
    // With no file at all the read fails.
    EXPECT_EQ(lumo_reg_get_string(LUMO_REG_KEY_HALV, LUMO_REG_VALUE_LOCATION, &value), -1);
    ASSERT_EQ(lumo_reg_set_string("Software\\other", "x", "1"), 0);
    // The file now exists, but only with another key, so the read still fails.
    EXPECT_EQ(lumo_reg_get_string(LUMO_REG_KEY_HALV, LUMO_REG_VALUE_LOCATION, &value), -1);
    ASSERT_EQ(lumo_reg_set_string(LUMO_REG_KEY_HALV, "Other", "1"), 0);
    // The right key with a different value name still fails, and on every failure the out value is
    // left untouched.
    EXPECT_EQ(lumo_reg_get_string(LUMO_REG_KEY_HALV, LUMO_REG_VALUE_LOCATION, &value), -1);
    EXPECT_EQ(value, "untouched");
}

TEST_F(PlatformRegistry, WrittenValueReadsBackWithoutRegardToCase) {
    ASSERT_EQ(lumo_reg_set_string("Software\\halv", "Location", "/opt/lumo/"), 0);
    std::string value;
    // The key's separator and the case of both key and name may differ from how they were written.
    ASSERT_EQ(lumo_reg_get_string("software/HALV", "location", &value), 0);
    EXPECT_EQ(value, "/opt/lumo/");
    // The file keeps key and name as first written: a section header line, then name=value.
    EXPECT_EQ(platform_test::read_file(lumo_registry_path()),
              "[Software\\halv]\nLocation=/opt/lumo/\n");
}

TEST_F(PlatformRegistry, OverwritingKeepsOtherValuesAndKeys) {
    ASSERT_EQ(lumo_reg_set_string("Software\\halv", "Location", "/a/"), 0);
    ASSERT_EQ(lumo_reg_set_string("Software\\halv", "Second", "2"), 0);
    ASSERT_EQ(lumo_reg_set_string("Software\\other", "Location", "/b/"), 0);
    // Writing the name in another case replaces the existing entry instead of adding a second one.
    ASSERT_EQ(lumo_reg_set_string("Software\\halv", "LOCATION", "/c/"), 0);
    std::string value;
    ASSERT_EQ(lumo_reg_get_string("Software\\halv", "Location", &value), 0);
    EXPECT_EQ(value, "/c/");
    ASSERT_EQ(lumo_reg_get_string("Software\\halv", "Second", &value), 0);
    EXPECT_EQ(value, "2");
    ASSERT_EQ(lumo_reg_get_string("Software\\other", "Location", &value), 0);
    EXPECT_EQ(value, "/b/");
}

TEST_F(PlatformRegistry, ValuesKeepBackslashesAndLineBreaks) {
    // The value holds backslashes, a newline, a carriage return and a literal backslash followed
    // by n, and all must come back exactly, so the literal "\n" must not turn into a line break.
    const std::string tricky = "C:\\Program Files\\halv\\\nline two\r\\n literal";
    ASSERT_EQ(lumo_reg_set_string("Software\\halv", "Tricky", tricky), 0);
    std::string value;
    ASSERT_EQ(lumo_reg_get_string("Software\\halv", "Tricky", &value), 0);
    EXPECT_EQ(value, tricky);
}

TEST_F(PlatformRegistry, DeletedValueIsGoneAndOthersStay) {
    ASSERT_EQ(lumo_reg_set_string("Software\\halv", "A", "1"), 0);
    ASSERT_EQ(lumo_reg_set_string("Software\\halv", "B", "2"), 0);
    // Deleting matches the name without regard to case, and deleting a name that is not there
    // still returns 0.
    EXPECT_EQ(lumo_reg_delete_value("Software\\halv", "a"), 0);
    EXPECT_EQ(lumo_reg_delete_value("Software\\halv", "never"), 0);
    std::string value;
    EXPECT_EQ(lumo_reg_get_string("Software\\halv", "A", &value), -1);
    EXPECT_EQ(lumo_reg_get_string("Software\\halv", "B", &value), 0);
}

TEST_F(PlatformRegistry, RefusesEmptyKeyOrName) {
    // An empty key, a name of only blanks and a name containing = are refused.
    EXPECT_EQ(lumo_reg_set_string("", "Location", "/x/"), -1);
    EXPECT_EQ(lumo_reg_set_string("Software\\halv", " ", "/x/"), -1);
    EXPECT_EQ(lumo_reg_set_string("Software\\halv", "a=b", "/x/"), -1);
}

TEST_F(PlatformRegistry, HandEditedFileIsRead) {
    // The folder is made first because std::ofstream does not create parent folders.
    lumo_make_dirs(temp_.file("halv"));
    std::ofstream(temp_.file("halv/registry.ini"))
        << "# written by the installer\n[ Software\\halv ]\n  Location = /srv/lumo  \n\n[x]\ny=1\n";
    std::string value;
    ASSERT_EQ(lumo_reg_get_string("Software\\halv", "Location", &value), 0);
    // Blanks around the value are trimmed on reading.
    EXPECT_EQ(value, "/srv/lumo");
    EXPECT_EQ(lumo_install_location(), "/srv/lumo/") << "a trailing separator is added";
    ASSERT_EQ(lumo_reg_set_string("Software\\halv", "Added", "1"), 0);
    const std::string text = platform_test::read_file(temp_.file("halv/registry.ini"));
    EXPECT_NE(text.find("# written by the installer"), std::string::npos) << "comments stay";
    // The new name must go before the next section header, because if appended at the end of the
    // file it would fall under [x].
    EXPECT_LT(text.find("Added=1"), text.find("[x]")) << "added inside its own section";
}

TEST_F(PlatformRegistry, InstallLocationDefaultsToTheProgramDirectory) {
    // With no stored location the program folder is returned.
    EXPECT_EQ(lumo_install_location(), lumo_program_dir());
    ASSERT_EQ(lumo_reg_set_string(LUMO_REG_KEY_HALV, LUMO_REG_VALUE_LOCATION, ""), 0);
    // A stored empty string is treated like a missing value.
    EXPECT_EQ(lumo_install_location(), lumo_program_dir()) << "an empty value is no value";
    ASSERT_EQ(lumo_reg_set_string(LUMO_REG_KEY_HALV, LUMO_REG_VALUE_LOCATION, "/opt/x/"), 0);
    EXPECT_EQ(lumo_install_location(), "/opt/x/");
}

TEST_F(PlatformRegistry, WritersAtTheSameTimeLoseNoValue) {
    std::vector<std::thread> writers;
    // Six threads each write ten distinct names, 60 in all, into one section at the same time;
    // every one must read back afterwards, so no writer may save the file from an out-of-date
    // copy.
    for (int t = 0; t < 6; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(lumo_reg_set_string("Software\\halv", name, name), 0);
            }
        });
    }
    for (auto& w : writers)
        w.join();
    for (int t = 0; t < 6; ++t) {
        for (int i = 0; i < 10; ++i) {
            const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
            std::string value;
            ASSERT_EQ(lumo_reg_get_string("Software\\halv", name, &value), 0) << name;
            EXPECT_EQ(value, name);
        }
    }
}

}  // namespace
