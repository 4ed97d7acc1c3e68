/*
 * Tests for CResConfig, which keeps seven path lists in res.xml inside the data folder and a copy
 * of that file in the history folder. Each test gets its own temporary tree with four small media
 * files on disk. The tests check that a missing file is created with empty lists, that saved lists
 * come back without vanished or repeated paths, that a broken file is restored from the backup,
 * and that when both copies are broken, load and save fail and neither file is overwritten.
 */
#include "settings/res_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assistant_test_util.h"

namespace {

using lumo_test::read_file;
using lumo_test::write_file;

class ResConfigTest : public ::testing::Test {
protected:
    // dir_ is declared before dirs_, so the temporary folder exists when dirs_ is built from its
    // paths. Swapping the two fields would build dirs_ from a TempDir that has not been
    // constructed yet.
    ResConfigTest() : dirs_(dir_.file("data"), dir_.file("data/histroy"), dir_.file("program")) {
        std::filesystem::create_directories(dir_.file("media"));
        // The media files must exist, because load drops any path whose file is missing. Each file
        // holds its own name, so it is not empty.
        for (const char* name : {"a.mp3", "b.mp3", "c.flv", "d.png"})
            write_file(media(name), name);
    }
    std::string media(const std::string& name) const { return dir_.file("media/" + name); }
    std::string file() const { return dir_.file("data/res.xml"); }
    // This is where CResConfig is expected to keep the copy of res.xml that it writes at load and
    // at save.
    std::string backup() const { return dir_.file("data/histroy/res.xml"); }

    lumo_test::TempDir dir_;
    CDataDirs dirs_;
};

}  // namespace

TEST_F(ResConfigTest, MissingFileIsCreatedWithTheSevenEmptyLists) {
    CResConfig resources(dirs_);
    ASSERT_EQ(0, resources.load());
    EXPECT_EQ(file(), resources.file_name());
    const std::string text = read_file(file());
    EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_NE(std::string::npos, text.find("<config version=\"1.0\">")) << text;
    // Each search starts where the previous list was found, so the seven lists must appear in this
    // order. For example, a <vid/> placed before <mus/> would be missed by find("<vid/>", at).
    size_t at = 0;
    for (const char* list :
         {"<mus/>", "<vid/>", "<pic/>", "<clothes/>", "<rec_mus/>", "<rec_vid/>", "<rec_pic/>"}) {
        SCOPED_TRACE(list);
        const size_t found = text.find(list, at);
        ASSERT_NE(std::string::npos, found);
        at = found;
    }
    EXPECT_EQ(text, read_file(backup()));  // a readable file is backed up at load
}

TEST_F(ResConfigTest, SavedListsComeBackAndMissingFilesAreDropped) {
    {
        CResConfig resources(dirs_);
        ASSERT_EQ(0, resources.load());
        resources.list(CResList::mus) = {media("a.mp3"), media("b.mp3")};
        resources.list(CResList::rec_vid) = {media("c.flv")};
        resources.list(CResList::clothes) = {media("d.png")};
        ASSERT_EQ(0, resources.save());
    }
    // Saving also refreshes the backup, so both files end up with the same text.
    EXPECT_EQ(read_file(file()), read_file(backup()));
    // Removing b.mp3 before the reload checks that load drops it from mus and that the next save
    // no longer writes it.
    std::filesystem::remove(media("b.mp3"));
    CResConfig again(dirs_);
    ASSERT_EQ(0, again.load());
    EXPECT_EQ(std::vector<std::string>{media("a.mp3")}, again.list(CResList::mus));
    EXPECT_EQ(std::vector<std::string>{media("c.flv")}, again.list(CResList::rec_vid));
    EXPECT_EQ(std::vector<std::string>{media("d.png")}, again.list(CResList::clothes));
    // vid was never filled, so its empty list must stay empty across save and load.
    EXPECT_TRUE(again.list(CResList::vid).empty());
    ASSERT_EQ(0, again.save());
    EXPECT_EQ(std::string::npos, read_file(file()).find("b.mp3"));
}

TEST_F(ResConfigTest, DuplicatePathsAreKeptOnce) {
    std::filesystem::create_directories(dir_.file("data"));
    // Writes the file by hand with the same path twice in one list, because save never produces
    // such a file.
    write_file(file(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config version=\"1.0\"><mus><path>" +
                   media("a.mp3") + "</path><path>" + media("a.mp3") + "</path></mus></config>");
    CResConfig resources(dirs_);
    ASSERT_EQ(0, resources.load());
    EXPECT_EQ(std::vector<std::string>{media("a.mp3")}, resources.list(CResList::mus));
}

TEST_F(ResConfigTest, BrokenFileIsRestoredFromTheBackup) {
    {
        CResConfig resources(dirs_);
        ASSERT_EQ(0, resources.load());
        resources.list(CResList::mus) = {media("a.mp3")};
        ASSERT_EQ(0, resources.save());
    }
    // Truncated XML that cannot parse, written over a good file whose backup is still intact.
    write_file(file(), "<config><mus><path>half");
    CResConfig resources(dirs_);
    ASSERT_EQ(0, resources.load());
    EXPECT_EQ(std::vector<std::string>{media("a.mp3")}, resources.list(CResList::mus));
    // The restore writes the backup's text back over the broken main file.
    EXPECT_EQ(read_file(backup()), read_file(file()));
}

TEST_F(ResConfigTest, BrokenFileAndBrokenBackupGiveEmptyListsAndAreNeverOverwritten) {
    std::filesystem::create_directories(dir_.file("data/histroy"));
    const std::string broken = "<config><mus><path>" + media("a.mp3") + "</path>";
    write_file(file(), broken);
    write_file(backup(), "not xml at all <");
    CResConfig resources(dirs_);
    // Load fails only after the broken backup has been put in place of the main file, which the
    // checks below observe.
    EXPECT_EQ(-1, resources.load());
    EXPECT_FALSE(resources.loaded());
    EXPECT_TRUE(resources.list(CResList::mus).empty());
    // Save refuses while loaded() is false, so empty lists never replace the file contents.
    EXPECT_EQ(-1, resources.save());
    // The backup copy that was put back stays as it was; nothing empty was written.
    EXPECT_EQ("not xml at all <", read_file(file()));
    EXPECT_EQ("not xml at all <", read_file(backup()));
}
