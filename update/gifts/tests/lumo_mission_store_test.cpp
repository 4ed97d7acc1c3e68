/*
 * Google Test cases for MissionStore, each on a fresh SQLite file "res.db" in a temporary
 * directory. Helpers build gift entries and read the schema and rows back through their own
 * SQLiteCpp connections, so the checks see what the store committed rather than what it reports.
 * The cases cover creating and upgrading the table, replacing a file that is not a database, and
 * storing text as given. They also cover list cycles and current flags, mission order and steps,
 * shared local files, waiting on another reader's lock, refusal while closed, and hand-over while
 * a second process reads the copy.
 */
#include "lumo_mission_store.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lumo_mission_handover.h"
#include "lumo_process.h"
#include "lumo_test_support.h"

namespace {

namespace fs = std::filesystem;

lumo_gift_entry gift(int64_t id, int64_t version, int type = 2, int level = 1) {
    lumo_gift_entry entry;
    entry.id = id;
    entry.version = version;
    entry.type = type;
    entry.subtype = type == 4 ? 4 : 0;
    entry.level = level;
    entry.big_url = "http://h/big/" + std::to_string(id) + ".flv";
    entry.small_url = "http://h/small/" + std::to_string(id) + ".png";
    entry.name = "gift " + std::to_string(id);
    return entry;
}

std::vector<std::string> columns(const std::string& path) {
    SQLite::Database db(path);
    // Column 1 of each table_info row is the column's name, and the rows come in the table's
    // column order, so the result can be compared with an ordered list.
    SQLite::Statement info(db, "PRAGMA table_info(lumoUpdate_missions);");
    std::vector<std::string> names;
    while (info.executeStep())
        names.push_back(info.getColumn(1).getString());
    return names;
}

// Rows of (obj_id, obj_ver, is_current_version, obj_is_mission), by obj_id and obj_ver.
std::vector<std::vector<int64_t>> rows(const std::string& path) {
    SQLite::Database db(path);
    // Sorting by obj_id and then obj_ver lets whole row lists be compared with expected vectors
    // whatever order the store inserted them in.
    SQLite::Statement select(db,
                             "SELECT obj_id, obj_ver, is_current_version, obj_is_mission FROM "
                             "lumoUpdate_missions ORDER BY obj_id, obj_ver;");
    std::vector<std::vector<int64_t>> result;
    while (select.executeStep()) {
        result.push_back({select.getColumn(0).getInt64(), select.getColumn(1).getInt64(),
                          select.getColumn(2).getInt64(), select.getColumn(3).getInt64()});
    }
    return result;
}

// Each test gets its own directory and a store that is not yet open. store_ is declared after
// dir_, so it is destroyed before the directory object.
class MissionStoreTest : public ::testing::Test {
protected:
    std::string db_path() const { return dir_.file("res.db"); }

    lumo_test::TempDir dir_;
    MissionStore store_;
};

TEST_F(MissionStoreTest, CreatesTheTableWithItsColumnsInOrder) {
    ASSERT_EQ(store_.open(db_path()), 0);
    EXPECT_TRUE(store_.is_open());
    const std::vector<std::string> expected = {"id",
                                               "obj_id",
                                               "obj_ver",
                                               "obj_name",
                                               "obj_type",
                                               "obj_big",
                                               "obj_big_local",
                                               "obj_big_etag",
                                               "obj_big_status",
                                               "obj_small",
                                               "obj_small_local",
                                               "obj_small_etag",
                                               "obj_small_status",
                                               "obj_spe_type",
                                               "obj_level",
                                               "obj_is_mission",
                                               "obj_retry",
                                               "obj_sort",
                                               "is_current_version"};
    // Nineteen names in this order, with is_current_version last.
    EXPECT_EQ(columns(db_path()), expected);
}

TEST_F(MissionStoreTest, AFileThatIsNotADatabaseIsReplaced) {
    // 4096 bytes of 'x' are not a SQLite file; the test expects open to succeed anyway and a later
    // put_gift to leave exactly one row in a working table.
    std::ofstream(db_path(), std::ios::binary) << std::string(4096, 'x');
    ASSERT_EQ(store_.open(db_path()), 0);
    ASSERT_EQ(store_.put_gift(gift(1, 1)), 0);
    store_.close();
    EXPECT_EQ(rows(db_path()).size(), 1u);
}

TEST_F(MissionStoreTest, AnOldTableGainsTheCurrentVersionColumn) {
    {
        // The inner scope closes this connection before the store opens the same file. The schema
        // has the 18 columns of the current table minus is_current_version.
        SQLite::Database db(db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE lumoUpdate_missions (id INTEGER PRIMARY KEY ASC AUTOINCREMENT DEFAULT "
            "1, obj_id INTEGER NOT NULL, obj_ver INTEGER NOT NULL, obj_name TEXT NOT NULL, "
            "obj_type INTEGER NOT NULL, obj_big TEXT NOT NULL, obj_big_local TEXT DEFAULT '', "
            "obj_big_etag TEXT DEFAULT '', obj_big_status INTEGER DEFAULT 1, obj_small TEXT NOT "
            "NULL, obj_small_local TEXT DEFAULT '', obj_small_etag TEXT DEFAULT '', "
            "obj_small_status INTEGER DEFAULT 1, obj_spe_type INTEGER DEFAULT 0, obj_level "
            "INTEGER NOT NULL DEFAULT 1, obj_is_mission INTEGER DEFAULT 1, obj_retry INTEGER "
            "DEFAULT 3, obj_sort INTEGER DEFAULT 0, UNIQUE (obj_id, obj_ver));");
        db.exec(
            "INSERT INTO lumoUpdate_missions(obj_id, obj_ver, obj_type, obj_big, obj_small, "
            "obj_name) VALUES(7, 2, 1, 'b', 's', 'old');");
    }
    ASSERT_EQ(store_.open(db_path()), 0);
    store_.close();
    EXPECT_EQ(columns(db_path()).back(), "is_current_version");
    // The old row reads back as current (third value 1); obj_is_mission is 1 from the old column's
    // DEFAULT.
    EXPECT_EQ(rows(db_path()), (std::vector<std::vector<int64_t>>{{7, 2, 1, 1}}));
    // A second opening leaves the upgraded table as it is.
    ASSERT_EQ(store_.open(db_path()), 0);
    // 18 old columns plus the one added by the first opening: a second opening must not add it
    // again.
    EXPECT_EQ(columns(db_path()).size(), 19u);
}

TEST_F(MissionStoreTest, NamesAndUrlsAreStoredExactlyAsGiven) {
    ASSERT_EQ(store_.open(db_path()), 0);
    lumo_gift_entry odd = gift(3, 1, 4);
    // Quotes, semicolons, an SQL comment mark and non-ASCII text must come back byte for byte and
    // leave the table in place.
    odd.name = "Bob's; DROP TABLE lumoUpdate_missions; -- 礼物\"";
    odd.big_url = "http://h/a'b;c.flv?x=1&y='2'";
    ASSERT_EQ(store_.put_gift(odd), 0);
    const std::vector<int64_t> ids = store_.missions(lumo_gift_file::big);
    ASSERT_EQ(ids.size(), 1u);
    lumo_mission_item item;
    ASSERT_EQ(store_.read_item(ids[0], &item), 0);
    EXPECT_EQ(item.name, odd.name);
    EXPECT_EQ(item.type, 4);
    EXPECT_EQ(item.spe_type, 4);
    std::string url;
    ASSERT_EQ(store_.read_url(ids[0], lumo_gift_file::big, &url), 0);
    EXPECT_EQ(url, odd.big_url);
    // The path and the ETag both carry quotes and a semicolon.
    ASSERT_EQ(store_.store_file(ids[0], lumo_gift_file::small, "/x/it's;here", "\"e'1\""), 0);
    std::string local;
    ASSERT_EQ(store_.read_local(ids[0], lumo_gift_file::small, &local), 0);
    EXPECT_EQ(local, "/x/it's;here");
}

TEST_F(MissionStoreTest, ListsRenewVersionsAndCurrentFlags) {
    ASSERT_EQ(store_.open(db_path()), 0);
    // First list: gifts 1 and 2, gift 1 listed twice.
    ASSERT_EQ(store_.begin_cycle(), 0);
    // Gift 1 is put twice in the same cycle; the expected rows show it stored once.
    for (const auto& entry : {gift(1, 1), gift(2, 1), gift(1, 1)})
        ASSERT_EQ(store_.put_gift(entry), 0);
    ASSERT_EQ(store_.mark_current({{1, 1}, {2, 1}}), 0);
    EXPECT_EQ(rows(db_path()), (std::vector<std::vector<int64_t>>{{1, 1, 1, 1}, {2, 1, 1, 1}}));
    // Second list: gift 1 in a new version, gift 2 gone.
    ASSERT_EQ(store_.begin_cycle(), 0);
    ASSERT_EQ(store_.put_gift(gift(1, 2)), 0);
    // Rows missing from the new list stay in the table with both is_current_version and
    // obj_is_mission set to 0; nothing is deleted.
    ASSERT_EQ(store_.mark_current({{1, 2}}), 0);
    EXPECT_EQ(rows(db_path()),
              (std::vector<std::vector<int64_t>>{{1, 1, 0, 0}, {1, 2, 1, 1}, {2, 1, 0, 0}}));
    // An empty list clears every current flag.
    ASSERT_EQ(store_.begin_cycle(), 0);
    ASSERT_EQ(store_.mark_current({}), 0);
    EXPECT_EQ(rows(db_path()),
              (std::vector<std::vector<int64_t>>{{1, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}}));
}

TEST_F(MissionStoreTest, MissionsComeByTypeOrderThenLevelAndStepsAreKept) {
    ASSERT_EQ(store_.open(db_path()), 0);
    // Types 4, 1, 3, 2 with levels: expected order 2D, 3D, AR (level 1 before 2), effects.
    ASSERT_EQ(store_.put_gift(gift(10, 1, 4)), 0);
    ASSERT_EQ(store_.put_gift(gift(11, 1, 1, 2)), 0);
    ASSERT_EQ(store_.put_gift(gift(12, 1, 1, 1)), 0);
    ASSERT_EQ(store_.put_gift(gift(13, 1, 3)), 0);
    ASSERT_EQ(store_.put_gift(gift(14, 1, 2)), 0);
    // Expected order below: type 2 (gift 14), type 3 (13), type 1 at level 1 (12) then level 2
    // (11), type 4 (10).
    ASSERT_EQ(store_.sort_by_type(), 0);
    std::vector<int64_t> gifts;
    // gift_of maps a mission id back to its obj_id.
    for (int64_t id : store_.missions(lumo_gift_file::small))
        gifts.push_back(store_.gift_of(id));
    EXPECT_EQ(gifts, (std::vector<int64_t>{14, 13, 12, 11, 10}));

    const int64_t id = store_.missions(lumo_gift_file::big).front();
    int step = 0;
    ASSERT_EQ(store_.read_step(id, lumo_gift_file::big, &step), 0);
    EXPECT_EQ(step, LUMO_STEP_DOWNLOAD);
    ASSERT_EQ(store_.set_step(id, lumo_gift_file::big, LUMO_STEP_DONE), 0);
    // One file done is not enough: finished lists a mission only once both its big and small steps
    // are DONE.
    EXPECT_TRUE(store_.finished().empty());
    ASSERT_EQ(store_.set_step(id, lumo_gift_file::small, LUMO_STEP_DONE), 0);
    EXPECT_EQ(store_.finished(), std::vector<int64_t>{id});
    // After reporting, the mission leaves finished, its small step reads REPORTED, and the
    // big-file list shrinks from five to four.
    ASSERT_EQ(store_.mark_reported(id), 0);
    EXPECT_TRUE(store_.finished().empty());
    ASSERT_EQ(store_.read_step(id, lumo_gift_file::small, &step), 0);
    EXPECT_EQ(step, LUMO_STEP_REPORTED);
    EXPECT_EQ(store_.missions(lumo_gift_file::big).size(), 4u);
}

TEST_F(MissionStoreTest, ALocalFileOfAnotherGiftIsTaken) {
    ASSERT_EQ(store_.open(db_path()), 0);
    ASSERT_EQ(store_.put_gift(gift(1, 1)), 0);
    ASSERT_EQ(store_.put_gift(gift(1, 2)), 0);
    const std::vector<int64_t> ids = store_.missions(lumo_gift_file::big);
    ASSERT_EQ(store_.store_file(ids[0], lumo_gift_file::big, "/g/a.flv", ""), 0);
    // The second argument is a gift id: a path held by gift 1 counts as taken for gift 2, but not
    // for gift 1 itself.
    EXPECT_TRUE(store_.local_taken("/g/a.flv", 2));
    EXPECT_FALSE(store_.local_taken("/g/a.flv", 1));  // a new version of the same gift
    EXPECT_FALSE(store_.local_taken("/g/b.flv", 2));
}

// Another process reading res.db (a tool, a test) holds its read lock for a while: the store's
// writes wait for it instead of failing.
TEST_F(MissionStoreTest, AReaderOfTheFileDelaysWritesWithoutFailingThem) {
    ASSERT_EQ(store_.open(db_path()), 0);
    ASSERT_EQ(store_.put_gift(gift(1, 1)), 0);
    ASSERT_EQ(store_.put_gift(gift(2, 1)), 0);
    SQLite::Database reader(db_path());
    SQLite::Statement select(reader, "SELECT obj_id FROM lumoUpdate_missions;");
    ASSERT_TRUE(select.executeStep());  // the read lock is held until the statement is reset
    // Releases the reader's lock after 300 ms; meanwhile put_gift and mark_current on this thread
    // have to wait for it rather than return an error.
    std::thread release([&select] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        select.reset();
    });
    EXPECT_EQ(store_.put_gift(gift(3, 1)), 0);
    EXPECT_EQ(store_.mark_current({{3, 1}}), 0);
    // Joined before rows() so the count is read after the reader is done.
    release.join();
    EXPECT_EQ(rows(db_path()).size(), 3u);
}

TEST_F(MissionStoreTest, ClosedStoreRefusesEveryCall) {
    // Never opened: every call returns -1 or an empty list.
    EXPECT_EQ(store_.begin_cycle(), -1);
    EXPECT_EQ(store_.put_gift(gift(1, 1)), -1);
    EXPECT_TRUE(store_.missions(lumo_gift_file::big).empty());
    EXPECT_EQ(store_.backup_to(dir_.file("copy.db")), -1);
}

// The copy is renamed into place under both named mutexes while another process reads it as
// the desktop does: neither side waits forever, and every read opens a whole database.
TEST_F(MissionStoreTest, HandOverWhileAnotherProcessReadsTheCopy) {
    // A namespace unique to this process keeps the named mutexes apart from those of other runs at
    // the same time.
    setenv("LUMO_OBJECT_NAMESPACE", ("gifts-" + std::to_string(getpid())).c_str(), 1);
    ASSERT_EQ(store_.open(db_path()), 0);
    for (int i = 1; i <= 40; ++i) {
        // Forty gifts alternating types 4 and 1; setting both steps to DONE makes each one
        // finished, so the hand-over has rows to copy.
        ASSERT_EQ(store_.put_gift(gift(i, 1, i % 2 == 0 ? 1 : 4)), 0);
        const int64_t id = store_.missions(lumo_gift_file::big).back();
        store_.set_step(id, lumo_gift_file::big, LUMO_STEP_DONE);
        store_.set_step(id, lumo_gift_file::small, LUMO_STEP_DONE);
    }
    const std::string copy = dir_.file("histroy_res.db");
    // The first hand-over creates the copy before the reader process starts on it.
    ASSERT_EQ(lumo_hand_over_missions(store_, copy), 0);
    lumo_process_options options;
    // Not detached, so lumo_wait_process can collect the reader's exit code.
    options.detached = false;
    pid_t reader = 0;
    ASSERT_EQ(lumo_start_process(LUMO_GIFT_STORE_READER, {copy, "300", "40"}, options, &reader), 0);
    // Three hundred hand-overs race the reader's opens of the same copy.
    for (int round = 0; round < 300; ++round)
        ASSERT_EQ(lumo_hand_over_missions(store_, copy), 0);
    int exit_code = -1;
    ASSERT_EQ(lumo_wait_process(reader, 120000, &exit_code), 0);
    EXPECT_EQ(exit_code, 0);
    // The last hand-over leaves no ".tmp" file behind.
    EXPECT_FALSE(fs::exists(copy + ".tmp"));
    unsetenv("LUMO_OBJECT_NAMESPACE");
}

}  // namespace
