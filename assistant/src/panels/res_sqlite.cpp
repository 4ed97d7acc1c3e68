/*
 * Keeps the recordings table in a SQLite file, plus a vector copy of its rows held newest first
 * and in step with it. load opens or creates the file, creates the tables in one transaction and
 * reads every row. After that, add, update, remove and remove_all run their statement first and
 * touch the vector only when it finished with SQLITE_DONE. query and category_of read the database
 * directly, not the vector. Every statement goes through a small wrapper that binds each value and
 * finalizes the statement when its scope ends.
 */
#include "panels/res_sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "app/trace.h"

namespace {

// Each SQL comment inside the text ends with a newline, so the next column definition is not
// swallowed by it.
constexpr const char* kCreateRecord =
    "CREATE TABLE IF NOT EXISTS record ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 1, -- 索引\n"
    " file_name TEXT NOT NULL DEFAULT '', -- 文件名\n"
    " file_path TEXT NOT NULL DEFAULT '', -- 本地路径\n"
    " file_type TEXT NOT NULL DEFAULT '', -- 视频分类\n"
    " file_size NUMERIC NOT NULL DEFAULT 0.0, -- 文件大小 单位k\n"
    " file_time INTEGER NOT NULL DEFAULT 0, -- 时长 单位秒\n"
    " md5 TEXT NOT NULL DEFAULT '' -- md5\n"
    ")";
constexpr const char* kCreateVersion =
    "CREATE TABLE IF NOT EXISTS version (version TEXT NOT NULL DEFAULT '')";
constexpr const char* kColumns =
    "SELECT id, file_name, file_path, file_type, file_size, file_time, md5 FROM record";
const char* const kCategories[3] = {"主播视频", "音乐娱乐", "大杂烩"};

// One prepared statement, finalized at the end of its scope.
class CStatement {
public:
    // On a prepare failure statement_ is null; step then reports SQLITE_ERROR without calling
    // SQLite, and finalizing null does nothing.
    CStatement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~CStatement() { sqlite3_finalize(statement_); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    CStatement& bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& bind(int index, int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    // One step: SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return ok() ? sqlite3_step(statement_) : SQLITE_ERROR; }
    std::string text(int column) const {
        const unsigned char* text = sqlite3_column_text(statement_, column);
        // A NULL column gives an empty string instead of a null pointer.
        return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
    }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

    CRecordRow row() const {
        // The column order must match kColumns (id, name, path, type, size, time, md5); a query
        // with another column list cannot use row().
        return CRecordRow{integer(0), text(1),    text(2),
                          text(3),    integer(4), static_cast<int>(integer(5)),
                          text(6)};
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

const char* CResSqlite::category(int index) {
    // An index of -5 gives the first category and 7 gives the third.
    return kCategories[std::clamp(index, 0, 2)];
}

CResSqlite::~CResSqlite() {
    sqlite3_close(db_);
}

bool CResSqlite::ready() const {
    if (db_ == nullptr)
        lumo_trace("sql文件路径获取失败");
    return db_ != nullptr;
}

bool CResSqlite::load(const std::string& data_dir) {
    // Reloading closes any earlier database and clears the list and path first, so a failed load
    // leaves the store disabled.
    sqlite3_close(db_);
    db_ = nullptr;
    records_.clear();
    path_.clear();
    if (data_dir.empty() || !std::filesystem::is_directory(data_dir)) {
        lumo_trace("sql文件路径获取失败");
        return false;
    }
    // The folder is joined without a separator: a data_dir of /d/ gives /d/sql, while /d would
    // give /dsql.
    path_ = data_dir + "sql";
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        !create_tables()) {
        // sqlite3_open_v2 can return a handle even when it fails, so db_ is closed here as well.
        lumo_trace("CResSqlite::load() %s\n", db_ != nullptr ? sqlite3_errmsg(db_) : "");
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return read_all();
}

bool CResSqlite::create_tables() {
    // Both tables are created inside one transaction; any failing step rolls back so no
    // half-created schema stays.
    for (const char* sql : {"BEGIN", kCreateRecord, kCreateVersion, "COMMIT"}) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    return true;
}

bool CResSqlite::read_all() {
    // DESC on the autoincrement id gives newest first, the same order add keeps by inserting at
    // the front.
    CStatement select(db_, std::string(kColumns) + " ORDER BY id DESC");
    int step = SQLITE_ERROR;
    // Rows are appended until a step stops returning one; anything but SQLITE_DONE is an error,
    // but the rows read so far stay in the list.
    while ((step = select.step()) == SQLITE_ROW)
        records_.push_back(select.row());
    if (step != SQLITE_DONE) {
        lumo_trace("CResSqlite::load() %s\n", sqlite3_errmsg(db_));
        return false;
    }
    return true;
}

int64_t CResSqlite::add(CRecordRow& row) {
    if (!ready())
        return -1;
    CStatement insert(db_,
                      "INSERT INTO record(file_name, file_path, file_type, file_size, file_time, "
                      "md5) VALUES(?, ?, ?, ?, ?, ?)");
    insert.bind(1, row.file_name).bind(2, row.file_path).bind(3, row.file_type);
    insert.bind(4, row.file_size).bind(5, int64_t{row.file_time}).bind(6, row.md5);
    if (insert.step() != SQLITE_DONE) {
        lumo_trace("add:%s\n", sqlite3_errmsg(db_));
        return -1;
    }
    // The id SQLite assigned is written into the caller's row before that row is copied to the
    // front of the list, keeping newest first without a re-read.
    row.id = sqlite3_last_insert_rowid(db_);
    records_.insert(records_.begin(), row);
    return row.id;
}

bool CResSqlite::update(int64_t id, const std::string& name, const std::string& path,
                        const std::string& type, const std::string& md5) {
    if (!ready())
        return false;
    CStatement change(db_,
                      "UPDATE record SET file_name = ?, file_path = ?, file_type = ?, md5 = ? "
                      "WHERE id = ?");
    change.bind(1, name).bind(2, path).bind(3, type).bind(4, md5).bind(5, id);
    if (change.step() != SQLITE_DONE) {
        lumo_trace("updata:%s\n", sqlite3_errmsg(db_));
        return false;
    }
    // The list changes only after the statement succeeded. An id that matches no row still
    // finishes with SQLITE_DONE, so it returns true and changes nothing.
    for (CRecordRow& row : records_) {
        if (row.id == id) {
            row.file_name = name;
            row.file_path = path;
            row.file_type = type;
            row.md5 = md5;
        }
    }
    return true;
}

bool CResSqlite::remove(int64_t id) {
    if (!ready())
        return false;
    CStatement erase(db_, "DELETE FROM record WHERE id = ?");
    erase.bind(1, id);
    if (erase.step() != SQLITE_DONE) {
        lumo_trace("delete one item from record:%s\n", sqlite3_errmsg(db_));
        return false;
    }
    // As with update, an unknown id deletes nothing yet returns true.
    std::erase_if(records_, [id](const CRecordRow& row) { return row.id == id; });
    return true;
}

bool CResSqlite::remove_all() {
    if (!ready())
        return false;
    CStatement erase(db_, "DELETE FROM record");
    if (erase.step() != SQLITE_DONE) {
        lumo_trace("delete all record:%s\n", sqlite3_errmsg(db_));
        return false;
    }
    records_.clear();
    return true;
}

std::optional<CRecordRow> CResSqlite::query(int64_t id) {
    if (!ready())
        return std::nullopt;
    CStatement select(db_, std::string(kColumns) + " WHERE id = ?");
    select.bind(1, id);
    const int step = select.step();
    if (step == SQLITE_ROW)
        return select.row();
    // A missing row gives nullopt without logging; only a real error is logged.
    if (step != SQLITE_DONE)
        lumo_trace("query one item from record:%s\n", sqlite3_errmsg(db_));
    return std::nullopt;
}

std::string CResSqlite::category_of(int64_t id) {
    if (!ready())
        return std::string();
    CStatement select(db_, "SELECT file_type FROM record WHERE id = ?");
    select.bind(1, id);
    const int step = select.step();
    if (step == SQLITE_ROW)
        return select.text(0);
    if (step != SQLITE_DONE)
        lumo_trace("get type from record:%s\n", sqlite3_errmsg(db_));
    return std::string();
}
