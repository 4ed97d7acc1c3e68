// The store of recordings: rows keyed by id in a real SQLite file, values bound (quotes and SQL
// in names stay text), newest first across a reload, a store without a data folder.
#include "panels/res_sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "lumo_test_support.h"

namespace {

// Builds a row with id 0, which add is expected to replace with the new id. The path comes from
// the name, for example row("first", "aa") gives "/videos/first.flv", along with kNewCategory,
// size 2048 and time 5.
CRecordRow row(const std::string& name, const std::string& md5) {
    return CRecordRow{0, name, "/videos/" + name + ".flv", CResSqlite::kNewCategory, 2048, 5, md5};
}

// path() is expected to be this string with "sql" appended, so the trailing slash is needed to get
// "<dir>/sql".
std::string data_dir(const lumo_test::TempDir& dir) {
    return dir.path().string() + "/";
}

}  // namespace

TEST(ResSqlite, RowsComeBackNewestFirstAfterAReload) {
    lumo_test::TempDir dir;
    {
        CResSqlite store;
        ASSERT_TRUE(store.load(data_dir(dir)));
        EXPECT_EQ(data_dir(dir) + "sql", store.path());
        CRecordRow first = row("first", "aa"), second = row("second", "bb");
        // add returns the new id and also writes it into the row, which is why first.id can be
        // compared on the next line.
        EXPECT_GT(store.add(first), 0);
        EXPECT_GT(store.add(second), first.id);
        ASSERT_EQ(2u, store.records().size());
        // Newest first holds for the in-memory list right after the adds, not only after a reload.
        EXPECT_EQ("second", store.records()[0].file_name);
    }
    // The first store was destroyed at the end of the block, so this store reads only what reached
    // the file.
    CResSqlite again;
    ASSERT_TRUE(again.load(data_dir(dir)));
    ASSERT_EQ(2u, again.records().size());
    const CRecordRow& newest = again.records()[0];
    EXPECT_EQ("second", newest.file_name);
    EXPECT_EQ("/videos/second.flv", newest.file_path);
    // kNewCategory is stored as this text, and it comes back after a reload.
    EXPECT_EQ("主播类型", newest.file_type);
    EXPECT_EQ(2048, newest.file_size);
    EXPECT_EQ(5, newest.file_time);
    EXPECT_EQ("bb", newest.md5);
    EXPECT_EQ("first", again.records()[1].file_name);
}

TEST(ResSqlite, RowsWithTheSameMd5StayApartByTheirId) {
    lumo_test::TempDir dir;
    CResSqlite store;
    ASSERT_TRUE(store.load(data_dir(dir)));
    CRecordRow a = row("a", "same"), b = row("b", "same");
    store.add(a);
    store.add(b);
    // The update selects the row by id. Two rows share an MD5 here, so a lookup by MD5 could
    // change the wrong one.
    ASSERT_TRUE(store.update(a.id, "renamed", "/x/renamed.flv", CResSqlite::category(1), "new"));
    EXPECT_EQ("renamed", store.query(a.id)->file_name);
    EXPECT_EQ("b", store.query(b.id)->file_name);
    // category(1) is expected to map to this text, while b keeps the category it was added with.
    EXPECT_EQ("音乐娱乐", store.category_of(a.id));
    EXPECT_EQ("主播类型", store.category_of(b.id));
    // Removing the older row leaves the newer one, whatever their MD5.
    ASSERT_TRUE(store.remove(a.id));
    EXPECT_FALSE(store.query(a.id));
    EXPECT_TRUE(store.query(b.id));
    ASSERT_EQ(1u, store.records().size());
    EXPECT_EQ(b.id, store.records()[0].id);
    ASSERT_TRUE(store.remove_all());
    EXPECT_TRUE(store.records().empty());
    EXPECT_FALSE(store.query(b.id));
    // An id with no row gives an empty category, not a failure.
    EXPECT_EQ("", store.category_of(b.id));
}

TEST(ResSqlite, NamesWithQuotesAndSqlStayText) {
    lumo_test::TempDir dir;
    CResSqlite store;
    ASSERT_TRUE(store.load(data_dir(dir)));
    // The second name would end the statement and add a DROP if it were spliced into the SQL text.
    // It round-trips only when bound as a value.
    const std::vector<std::string> names = {"it's", "x'); DROP TABLE record; --", "a\"b", "片名"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CRecordRow r = row(name, "m");
        ASSERT_GT(store.add(r), 0);
        EXPECT_EQ(name, store.query(r.id)->file_name);
        // The update adds one more quote, so the update path is also tested with an unbalanced
        // quote.
        ASSERT_TRUE(store.update(r.id, name + "'", r.file_path, "大杂烩", "m"));
        EXPECT_EQ(name + "'", store.query(r.id)->file_name);
    }
    CResSqlite again;
    ASSERT_TRUE(again.load(data_dir(dir)));
    // All four rows are still there after a reload, so no name was run as SQL and the record table
    // still exists.
    EXPECT_EQ(names.size(), again.records().size());
}

TEST(ResSqlite, TablesAsCreated) {
    lumo_test::TempDir dir;
    {
        CResSqlite store;
        ASSERT_TRUE(store.load(data_dir(dir)));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(dir.file("sql").c_str(), &db));
    sqlite3_stmt* statement = nullptr;
    // ORDER BY name puts 'record' before 'version', so sql[0] is the record table's CREATE text
    // and sql[1] is the version table's.
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db,
                                 "SELECT name, sql FROM sqlite_master WHERE type = "
                                 "'table' AND name IN ('record', 'version') ORDER BY name",
                                 -1, &statement, nullptr));
    std::vector<std::string> sql;
    while (sqlite3_step(statement) == SQLITE_ROW)
        sql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    ASSERT_EQ(2u, sql.size());
    // sqlite_master keeps the CREATE statement as written, so the column comment is expected to
    // appear in it as well.
    for (const char* part : {"id INTEGER PRIMARY KEY AUTOINCREMENT", "file_size NUMERIC NOT NULL",
                             "-- 时长 单位秒", "md5 TEXT NOT NULL"})
        EXPECT_NE(std::string::npos, sql[0].find(part)) << part;
    EXPECT_NE(std::string::npos, sql[1].find("version TEXT NOT NULL")) << sql[1];
}

TEST(ResSqlite, WithoutADataFolderItDoesNothing) {
    lumo_test::TempDir dir;
    // Tests both an empty folder string and a folder that does not exist. Every call must fail
    // without creating anything.
    for (const std::string& folder : {std::string(), dir.file("missing") + "/"}) {
        SCOPED_TRACE(folder);
        CResSqlite store;
        EXPECT_FALSE(store.load(folder));
        CRecordRow r = row("a", "m");
        EXPECT_EQ(-1, store.add(r));
        EXPECT_FALSE(store.remove_all());
        EXPECT_FALSE(store.query(1));
        EXPECT_TRUE(store.records().empty());
    }
    // A failed load must not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(ResSqlite, AFileThatIsNoDatabaseIsRefused) {
    lumo_test::TempDir dir;
    {
        std::FILE* file = std::fopen(dir.file("sql").c_str(), "wb");
        // The text fills the place of SQLite's file header, so opening or reading the file as a
        // database fails.
        std::fputs("this is not a database, just some text that fills the header", file);
        std::fclose(file);
    }
    CResSqlite store;
    EXPECT_FALSE(store.load(data_dir(dir)));
    CRecordRow r = row("a", "m");
    // After a refused load, add fails in the same way as with no data folder.
    EXPECT_EQ(-1, store.add(r));
}
