#include "effects/res_db.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assistant_test_util.h"
#include "effects/effect_lists.h"
#include "effects/res_db_watch.h"
#include "lumo_process.h"
#include "res_db_fixture.h"

namespace {

using lumo_test::process_until;

std::vector<int> ids(const std::vector<CResRow>& rows) {
    std::vector<int> out;
    for (const auto& row : rows)
        out.push_back(row.id);
    return out;
}

// Starts the updater stand-in holding both mutexes; returns once it holds them.
pid_t start_holder(const lumo_test::TempDir& dir, const std::string& db) {
    std::vector<std::string> args = {dir.file("ready"), dir.file("go")};
    if (!db.empty())
        args.push_back(db);
    lumo_process_options options;
    options.detached = false;
    pid_t pid = -1;
    if (lumo_start_process(LUMO_RES_DB_HOLDER, args, options, &pid) != 0)
        return -1;
    if (!lumo_test::wait_until([&] { return std::filesystem::exists(dir.file("ready")); }))
        return -1;
    return pid;
}

class ResDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named objects of this test only: a real updater on the machine is not disturbed.
        setenv("LUMO_OBJECT_NAMESPACE", ("resdb-" + std::to_string(getpid())).c_str(), 1);
        ASSERT_TRUE(lumo_test::make_res_db(db_));
    }
    void TearDown() override { unsetenv("LUMO_OBJECT_NAMESPACE"); }

    lumo_test::TempDir dir_;
    const std::string db_ = dir_.file("res.db");
};

}  // namespace

TEST_F(ResDbTest, ReadsFinishedCurrentRowsOfTheThreeTypesNewestFirst) {
    std::vector<CResRow> rows;
    ASSERT_EQ(0, lumo_read_res_db(db_, rows));
    EXPECT_EQ((std::vector<int>{9, 8, 4, 3, 2, 1}), ids(rows));
    EXPECT_EQ("海边", rows.back().name);
    EXPECT_EQ("/r/sea.mp4", rows.back().big_local);
    EXPECT_EQ("/r/sea.png", rows.back().small_local);
    EXPECT_EQ(-1, lumo_read_res_db(dir_.file("missing.db"), rows));
    lumo_test::write_file(dir_.file("junk.db"), std::string(4096, 'x'));
    EXPECT_EQ(-1, lumo_read_res_db(dir_.file("junk.db"), rows));
}

TEST_F(ResDbTest, ListsTakeEachKindOnceAndDropDuplicates) {
    std::vector<CResRow> rows;
    ASSERT_EQ(0, lumo_read_res_db(db_, rows));
    CEffectLists lists;
    const CEffectAdditions first = lists.merge(rows);
    EXPECT_EQ((std::vector<int>{1}), ids(first.backgrounds));
    EXPECT_EQ((std::vector<int>{2}), ids(first.pictures));
    ASSERT_EQ(1u, first.voices.size());  // the unnamed one and the same name and file are out
    EXPECT_EQ("掌声", first.voices[0].name);
    EXPECT_EQ("/r/clap.wav", first.voices[0].path);
    EXPECT_TRUE(lists.merge(rows).empty());  // a second read of the same rows adds nothing
    EXPECT_EQ(1u, lists.backgrounds().size());
    EXPECT_EQ(1u, lists.voices().size());
}

// The updater holds both mutexes while it changes the database; the read waits for them and
// sees the change.
TEST_F(ResDbTest, ReadWaitsForTheUpdaterToReleaseBothMutexes) {
    const pid_t holder = start_holder(dir_, db_);
    ASSERT_GT(holder, 0);
    CResDbWatch watch(db_);
    std::vector<std::vector<int>> reads;
    QObject::connect(&watch, &CResDbWatch::rows_read,
                     [&](bool ok, const std::vector<CResRow>& rows) {
                         EXPECT_TRUE(ok);
                         reads.push_back(ids(rows));
                     });
    watch.start();
    ASSERT_TRUE(lumo_test::wait_until(
        [&] { return watch.stage() == CResDbWatch::Stage::waiting_read_db; }));
    EXPECT_FALSE(watch.request());  // busy: skipped
    lumo_test::write_file(dir_.file("go"), "go");
    int exit_code = -1;
    ASSERT_EQ(0, lumo_wait_process(holder, 20000, &exit_code));
    EXPECT_EQ(0, exit_code);
    ASSERT_TRUE(process_until([&] { return !reads.empty(); }));
    EXPECT_EQ((std::vector<int>{99, 9, 8, 4, 3, 2, 1}), reads[0]);
    watch.stop();
}

// An updater that keeps the mutexes: the read gives up after its bounded wait, the next read
// after the release succeeds.
TEST_F(ResDbTest, ReadGivesUpWhileTheMutexesStayTakenAndSucceedsLater) {
    const pid_t holder = start_holder(dir_, std::string());
    ASSERT_GT(holder, 0);
    CResDbWatch watch(db_, 300);
    std::vector<bool> results;
    QObject::connect(&watch, &CResDbWatch::rows_read,
                     [&](bool ok, const std::vector<CResRow>&) { results.push_back(ok); });
    watch.start();
    ASSERT_TRUE(process_until([&] { return results.size() == 1; }));
    EXPECT_FALSE(results[0]);
    lumo_test::write_file(dir_.file("go"), "go");
    ASSERT_EQ(0, lumo_wait_process(holder, 20000, nullptr));
    ASSERT_TRUE(watch.request());
    ASSERT_TRUE(process_until([&] { return results.size() == 2; }));
    EXPECT_TRUE(results[1]);
    watch.stop();
}

TEST_F(ResDbTest, StopEndsAReadThatWaits) {
    const pid_t holder = start_holder(dir_, std::string());
    ASSERT_GT(holder, 0);
    {
        CResDbWatch watch(db_, LUMO_INFINITE);
        watch.start();
        ASSERT_TRUE(lumo_test::wait_until(
            [&] { return watch.stage() == CResDbWatch::Stage::waiting_read_db; }));
        watch.stop();  // returns although the mutex is still taken
    }
    kill(holder, SIGKILL);
    lumo_wait_process(holder, 20000, nullptr);
}
