/*
 * Keeps gift download missions in one SQLite table and guards every public method with mutex_.
 * open creates or reopens the file, adds is_current_version when an existing table lacks it, and
 * prepares the fixed statements; most methods then return -1, false or an empty list while those
 * statements are missing. begin_cycle clears obj_is_mission on every row and put_gift sets it
 * again for each gift it is given, so missions afterwards lists only those rows. read_step,
 * set_step, store_file, finished and mark_reported move each file through its numbered steps, and
 * backup_to copies the whole database to another file.
 */
#include "lumo_mission_store.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <cstdio>

#include "lumo_log.h"

namespace {

// Number of times open deletes a file that SQLite rejects as not a database and creates it again.
constexpr int kOpenTries = 3;
// How long a statement waits for another connection's lock (a reader of res.db) before failing.
constexpr int kBusyTimeoutMs = 5000;

// The UNIQUE pair (obj_id, obj_ver) lets put_gift treat a count of 1 as "row already there"; both
// file steps start at 1.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS lumoUpdate_missions (\n"
    "  id INTEGER PRIMARY KEY ASC AUTOINCREMENT DEFAULT 1, -- 任务编号\n"
    "  obj_id INTEGER NOT NULL, -- 礼物编号\n"
    "  obj_ver INTEGER NOT NULL, -- 礼物版本\n"
    "  obj_name TEXT NOT NULL, -- 礼物名称\n"
    "  obj_type INTEGER NOT NULL, -- 类型 1 AR 2 2D 3 3D 4 特效\n"
    "  obj_big TEXT NOT NULL, -- 大文件地址\n"
    "  obj_big_local TEXT DEFAULT '', -- 大文件本地路径\n"
    "  obj_big_etag TEXT DEFAULT '', -- 大文件标签\n"
    "  obj_big_status INTEGER DEFAULT 1, -- 大文件步骤\n"
    "  obj_small TEXT NOT NULL, -- 小文件地址\n"
    "  obj_small_local TEXT DEFAULT '', -- 小文件本地路径\n"
    "  obj_small_etag TEXT DEFAULT '', -- 小文件标签\n"
    "  obj_small_status INTEGER DEFAULT 1, -- 小文件步骤\n"
    "  obj_spe_type INTEGER DEFAULT 0, -- 特效种类\n"
    "  obj_level INTEGER NOT NULL DEFAULT 1, -- 下载热度\n"
    "  obj_is_mission INTEGER DEFAULT 1, -- 是否下载\n"
    "  obj_retry INTEGER DEFAULT 3, -- 重试次数\n"
    "  obj_sort INTEGER DEFAULT 0, -- 分类排序\n"
    "  is_current_version INTEGER DEFAULT 1, -- 是否当前版本\n"
    "  UNIQUE (obj_id, obj_ver) -- 礼物与版本唯一\n"
    ");";

// Reads the stored CREATE statement so upgrade_schema can search it for a column name.
constexpr const char* kTableSql =
    "SELECT sql FROM sqlite_master WHERE tbl_name = 'lumoUpdate_missions' AND type = 'table';";
constexpr const char* kAddCurrentColumn =
    "ALTER TABLE lumoUpdate_missions ADD COLUMN is_current_version INTEGER DEFAULT 1;";
// Runs at the start of a cycle: every row stops being a mission and gets its retry count back to
// 3.
constexpr const char* kBeginCycle =
    "UPDATE lumoUpdate_missions\nSET obj_is_mission = 0, obj_retry = 3, obj_is_mission = 0;";
// mark_current runs this first and then kSetCurrent per key, so only the listed pairs end with 1.
constexpr const char* kClearCurrent = "UPDATE lumoUpdate_missions SET is_current_version = 0;";
constexpr const char* kSetCurrent =
    "UPDATE lumoUpdate_missions SET is_current_version = 1 WHERE obj_id = ?1 AND obj_ver = ?2;";
constexpr const char* kSort = "UPDATE lumoUpdate_missions\nSET obj_sort = ?1\nWHERE obj_type = ?2;";
// Rows of the current cycle whose small-file step is 5 or lower, lowest obj_sort first and then
// lowest obj_level.
constexpr const char* kSmallMissions =
    "SELECT id\nFROM lumoUpdate_missions\nWHERE obj_is_mission = 1 AND obj_small_status <= 5\n"
    "ORDER BY obj_sort, obj_level ASC";
constexpr const char* kBigMissions =
    "SELECT id\nFROM lumoUpdate_missions\nWHERE obj_is_mission = 1 AND obj_big_status <= 5\n"
    "ORDER BY obj_sort, obj_level ASC";
constexpr const char* kReadLocal =
    "SELECT obj_big_local, obj_small_local\nFROM lumoUpdate_missions\nWHERE id = ?1;";
// Counts rows of other gifts that already use the path as their big or small local file.
constexpr const char* kLocalTaken =
    "SELECT COUNT(*) FROM lumoUpdate_missions\n"
    "WHERE obj_id <> ?1 AND (obj_big_local = ?2 OR obj_small_local = ?2);";
constexpr const char* kGiftOf = "SELECT obj_id FROM lumoUpdate_missions WHERE id = ?1;";

// obj_sort of each type: 2D items first, then 3D, AR and special effects.
constexpr int kSortOfType[][2] = {{1, 3}, {2, 1}, {3, 2}, {4, 4}};

}  // namespace

// The twelve statements prepared at opening.
struct MissionStore::statements {
    // Each statement is prepared here; a failing one throws out of the constructor and
    // prepare_statements turns that into -1. The statements refer to db, so they must be destroyed
    // before it.
    explicit statements(SQLite::Database& db)
        : exists(db,
                 "SELECT COUNT(*) FROM lumoUpdate_missions\nWHERE obj_id = ?1 AND obj_ver = ?2;"),
          insert(db,
                 "INSERT INTO lumoUpdate_missions(obj_id, obj_ver, obj_type, obj_spe_type, "
                 "obj_level, obj_big, obj_small, obj_name)\nVALUES(?1,?2,?3,?4,?5,?6,?7,?8);"),
          renew(db,
                "UPDATE lumoUpdate_missions\nSET obj_is_mission = 1\n"
                "WHERE obj_id = ?1 AND obj_ver = ?2;"),
          read_steps(db,
                     "SELECT obj_big_status, obj_small_status\nFROM lumoUpdate_missions\n"
                     "WHERE id = ?1;"),
          read_urls(db, "SELECT obj_big, obj_small\nFROM lumoUpdate_missions\nWHERE id = ?1;"),
          store_big(db,
                    "UPDATE lumoUpdate_missions\nSET obj_big_local = ?1, obj_big_etag = ?2\n"
                    "WHERE id = ?3;"),
          big_step(db, "UPDATE lumoUpdate_missions\nSET obj_big_status = ?1\nWHERE id = ?2;"),
          store_small(db,
                      "UPDATE lumoUpdate_missions\nSET obj_small_local = ?1, obj_small_etag = ?2\n"
                      "WHERE id = ?3;"),
          small_step(db, "UPDATE lumoUpdate_missions\nSET obj_small_status = ?1\nWHERE id = ?2;"),
          item(db,
               "SELECT obj_name, obj_big_local, obj_small_local, obj_type, obj_spe_type\n"
               "FROM lumoUpdate_missions\nWHERE id = ?1;"),
          finished(db,
                   "SELECT id\nFROM lumoUpdate_missions\n"
                   "WHERE obj_big_status=5 AND obj_small_status=5;"),
          reported(db,
                   "UPDATE lumoUpdate_missions\nSET obj_big_status=6, obj_small_status=6\n"
                   "WHERE id=?1") {}

    // Reused between calls; execute and query_row reset them and clear old bindings before every
    // use.
    SQLite::Statement exists, insert, renew, read_steps, read_urls, store_big, big_step,
        store_small, small_step, item, finished, reported;
};

namespace {

// Runs a prepared statement once with fresh bindings and resets it afterwards.
template <typename Bind>
int execute(SQLite::Statement& statement, Bind bind) {
    // Resetting and clearing first drops any state a previous failed call left behind; the second
    // reset releases the statement's read or write lock at once.
    try {
        statement.reset();
        statement.clearBindings();
        bind(statement);
        statement.exec();
        statement.reset();
        return 0;
    } catch (const std::exception& error) {
        debug_info("[error] mission store: %s", error.what());
        // tryReset does not throw, so the catch block cannot raise a second exception.
        statement.tryReset();
        return -1;
    }
}

// Reads the first row of a prepared statement through read; -1 when there is none.
template <typename Bind, typename Read>
int query_row(SQLite::Statement& statement, Bind bind, Read read) {
    // Only the first row is read. A missing row and an error both give -1, so callers cannot tell
    // them apart.
    try {
        statement.reset();
        statement.clearBindings();
        bind(statement);
        const bool found = statement.executeStep();
        if (found)
            read(statement);
        statement.reset();
        return found ? 0 : -1;
    } catch (const std::exception& error) {
        debug_info("[error] mission store: %s", error.what());
        statement.tryReset();
        return -1;
    }
}

// query_row with a statement prepared for this one use.
template <typename Bind, typename Read>
int query_once(SQLite::Database& db, const char* sql, Bind bind, Read read) {
    // A failure to prepare sql is caught here and also gives -1.
    try {
        SQLite::Statement statement(db, sql);
        return query_row(statement, bind, read);
    } catch (const std::exception& error) {
        debug_info("[error] mission store: %s", error.what());
        return -1;
    }
}

// All ids or none: on an error the partly filled list is cleared and an empty one returned.
std::vector<int64_t> query_ids(SQLite::Statement& statement) {
    std::vector<int64_t> ids;
    try {
        statement.reset();
        while (statement.executeStep())
            ids.push_back(statement.getColumn(0).getInt64());
        statement.reset();
    } catch (const std::exception& error) {
        debug_info("[error] mission store: %s", error.what());
        statement.tryReset();
        ids.clear();
    }
    return ids;
}

// Deletes the database and its journal, WAL and shared-memory side files, so no side file of the
// old database stays next to a new one.
void remove_database_files(const std::string& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
}

}  // namespace

MissionStore::MissionStore() = default;

MissionStore::~MissionStore() {
    close();
}

// Opening does not read the file, so a file that is not a database only fails at the first
// statement; the CREATE TABLE is that statement and sets *not_a_database for SQLITE_NOTADB.
int MissionStore::try_open(const std::string& path, bool* not_a_database) {
    *not_a_database = false;
    try {
        db_ = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                 kBusyTimeoutMs);
    } catch (const SQLite::Exception& error) {
        debug_info("[error] open %s: %s", path.c_str(), error.what());
        return -1;
    }
    try {
        SQLite::Statement create(*db_, kCreateTable);
        create.exec();
        return 0;
    } catch (const SQLite::Exception& error) {
        *not_a_database = error.getErrorCode() == SQLITE_NOTADB;
        debug_info("[error] create table in %s: %s", path.c_str(), error.what());
        db_.reset();
        return -1;
    }
}

// Statements go before db_ because they refer to it. Only a not-a-database failure deletes the
// files and retries, up to kOpenTries times; any other failure returns -1 at once. When
// upgrade_schema fails, prepare_statements is skipped and is_open stays false.
int MissionStore::open(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    statements_.reset();
    db_.reset();
    path_ = path;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        bool not_a_database = false;
        if (try_open(path, &not_a_database) == 0)
            return upgrade_schema() == 0 && prepare_statements() == 0 ? 0 : -1;
        if (!not_a_database)
            return -1;
        debug_info("[mission store] %s is not a database: made anew", path.c_str());
        remove_database_files(path);
    }
    return -1;
}

// Adds is_current_version only when the stored table text lacks it; a table created by
// kCreateTable already has it, and without a row nothing is changed.
int MissionStore::upgrade_schema() {
    try {
        SQLite::Statement table(*db_, kTableSql);
        if (table.executeStep() &&
            table.getColumn(0).getString().find("is_current_version") == std::string::npos)
            db_->exec(kAddCurrentColumn);
        return 0;
    } catch (const SQLite::Exception& error) {
        debug_info("[error] mission store upgrade: %s", error.what());
        return -1;
    }
}

// On failure db_ is closed too, so open leaves no half-prepared store.
int MissionStore::prepare_statements() {
    try {
        statements_ = std::make_unique<statements>(*db_);
        return 0;
    } catch (const SQLite::Exception& error) {
        debug_info("[error] mission store statements: %s", error.what());
        db_.reset();
        return -1;
    }
}

// Statements are released before the database they were prepared on.
void MissionStore::close() {
    std::lock_guard<std::mutex> guard(mutex_);
    statements_.reset();
    db_.reset();
}

// True only after open has prepared every statement.
bool MissionStore::is_open() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return statements_ != nullptr;
}

// Callers must already hold mutex_ and have an open db_.
int MissionStore::run(const char* sql) {
    try {
        db_->exec(sql);
        return 0;
    } catch (const SQLite::Exception& error) {
        debug_info("[error] mission store: %s", error.what());
        return -1;
    }
}

int MissionStore::begin_cycle() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_) {
        debug_info("[error] db is not init ok");
        return -1;
    }
    return run(kBeginCycle);
}

// Keyed by (id, version): an existing row is only marked as a mission again and keeps its URLs,
// name and steps; a new row takes all fields. The subtype is stored only for type 4, so a type 1
// gift with subtype 2 stores 0.
int MissionStore::put_gift(const lumo_gift_entry& gift) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    int64_t count = 0;
    const auto bind_key = [&gift](SQLite::Statement& s) {
        s.bind(1, gift.id);
        s.bind(2, gift.version);
    };
    if (query_row(statements_->exists, bind_key,
                  [&count](SQLite::Statement& s) { count = s.getColumn(0).getInt64(); }) != 0)
        return -1;
    if (count == 1)
        return execute(statements_->renew, bind_key);
    return execute(statements_->insert, [&gift](SQLite::Statement& s) {
        s.bind(1, gift.id);
        s.bind(2, gift.version);
        s.bind(3, gift.type);
        s.bind(4, gift.type == 4 ? gift.subtype : 0);
        s.bind(5, gift.level);
        s.bind(6, gift.big_url);
        s.bind(7, gift.small_url);
        s.bind(8, gift.name);
    });
}

// In one transaction: when any step throws, the transaction is destroyed without commit and rolled
// back, so the flags stay as before. An empty key list leaves every row at 0.
int MissionStore::mark_current(const lumo_gift_keys& keys) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    try {
        SQLite::Transaction transaction(*db_);
        db_->exec(kClearCurrent);
        SQLite::Statement set(*db_, kSetCurrent);
        for (const auto& [id, version] : keys) {
            set.bind(1, id);
            set.bind(2, version);
            set.exec();
            set.reset();
        }
        transaction.commit();
        return 0;
    } catch (const std::exception& error) {
        debug_info("[error] mission store current versions: %s", error.what());
        return -1;
    }
}

// Types outside kSortOfType keep obj_sort as it was, 0 for a new row, and so are listed before
// type 2 with 1.
int MissionStore::sort_by_type() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    try {
        SQLite::Statement sort(*db_, kSort);
        for (const auto& [type, order] : kSortOfType) {
            sort.bind(1, order);
            sort.bind(2, type);
            sort.exec();
            sort.reset();
        }
        return 0;
    } catch (const std::exception& error) {
        debug_info("[error] mission store sort: %s", error.what());
        return -1;
    }
}

// A fresh statement per call; the query is chosen by file, and only small picks the small-file
// query.
std::vector<int64_t> MissionStore::missions(lumo_gift_file file) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return {};
    try {
        SQLite::Statement list(*db_, file == lumo_gift_file::small ? kSmallMissions : kBigMissions);
        return query_ids(list);
    } catch (const std::exception& error) {
        debug_info("[error] mission store list: %s", error.what());
        return {};
    }
}

// Rows whose two steps are both exactly 5; mark_reported sets them to 6, so a reported row leaves
// this list.
std::vector<int64_t> MissionStore::finished() {
    std::lock_guard<std::mutex> guard(mutex_);
    return statements_ ? query_ids(statements_->finished) : std::vector<int64_t>();
}

// Column 0 holds the big step and column 1 the small one; *step is written only when the row
// exists.
int MissionStore::read_step(int64_t id, lumo_gift_file file, int* step) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    return query_row(
        statements_->read_steps, [id](SQLite::Statement& s) { s.bind(1, id); },
        [step, file](SQLite::Statement& s) {
            *step = s.getColumn(file == lumo_gift_file::big ? 0 : 1).getInt();
        });
}

int MissionStore::read_url(int64_t id, lumo_gift_file file, std::string* url) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    return query_row(
        statements_->read_urls, [id](SQLite::Statement& s) { s.bind(1, id); },
        [url, file](SQLite::Statement& s) {
            *url = s.getColumn(file == lumo_gift_file::big ? 0 : 1).getString();
        });
}

// Prepared for each call rather than kept in statements.
int MissionStore::read_local(int64_t id, lumo_gift_file file, std::string* local) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    return query_once(
        *db_, kReadLocal, [id](SQLite::Statement& s) { s.bind(1, id); },
        [local, file](SQLite::Statement& s) {
            *local = s.getColumn(file == lumo_gift_file::big ? 0 : 1).getString();
        });
}

// Sets the local path and tag of one file only; the other file's columns stay as they are.
int MissionStore::store_file(int64_t id, lumo_gift_file file, const std::string& local,
                             const std::string& etag) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    SQLite::Statement& store =
        file == lumo_gift_file::big ? statements_->store_big : statements_->store_small;
    return execute(store, [&](SQLite::Statement& s) {
        s.bind(1, local);
        s.bind(2, etag);
        s.bind(3, id);
    });
}

int MissionStore::set_step(int64_t id, lumo_gift_file file, int step) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    SQLite::Statement& update =
        file == lumo_gift_file::big ? statements_->big_step : statements_->small_step;
    return execute(update, [&](SQLite::Statement& s) {
        s.bind(1, step);
        s.bind(2, id);
    });
}

int MissionStore::read_item(int64_t id, lumo_mission_item* item) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    return query_row(
        statements_->item, [id](SQLite::Statement& s) { s.bind(1, id); },
        [item](SQLite::Statement& s) {
            item->name = s.getColumn(0).getString();
            item->big_local = s.getColumn(1).getString();
            item->small_local = s.getColumn(2).getString();
            item->type = s.getColumn(3).getInt();
            item->spe_type = s.getColumn(4).getInt();
        });
}

int MissionStore::mark_reported(int64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    return execute(statements_->reported, [id](SQLite::Statement& s) { s.bind(1, id); });
}

// Returns false when the query fails or the store is closed, because count stays 0.
bool MissionStore::local_taken(const std::string& local, int64_t gift_id) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return false;
    int64_t count = 0;
    query_once(
        *db_, kLocalTaken,
        [&](SQLite::Statement& s) {
            s.bind(1, gift_id);
            s.bind(2, local);
        },
        [&count](SQLite::Statement& s) { count = s.getColumn(0).getInt64(); });
    return count > 0;
}

// -1 for a closed store, an unknown id or a failed query alike.
int64_t MissionStore::gift_of(int64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!statements_)
        return -1;
    int64_t gift = -1;
    query_once(
        *db_, kGiftOf, [id](SQLite::Statement& s) { s.bind(1, id); },
        [&gift](SQLite::Statement& s) { gift = s.getColumn(0).getInt64(); });
    return gift;
}

// Needs only db_, not the statements, so it also works when open failed after the file was opened.
// The target's old files are deleted first, and executeStep(-1) copies every page in one step;
// anything but SQLITE_DONE gives -1. mutex_ keeps this object's writes out during the copy.
int MissionStore::backup_to(const std::string& target) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!db_)
        return -1;
    try {
        remove_database_files(target);
        SQLite::Database copy(target, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Backup backup(copy, *db_);
        if (backup.executeStep(-1) != SQLITE_DONE)
            return -1;
        return 0;
    } catch (const std::exception& error) {
        debug_info("[error] copy of the mission store to %s: %s", target.c_str(), error.what());
        return -1;
    }
}
