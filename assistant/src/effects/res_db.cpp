/*
 * Reads the resource rows through one read-only SQLite connection per call. It opens the file,
 * sets a busy timeout, prepares the fixed query and steps every row into a CResRow, then finalizes
 * and closes. Returns 0, or -1 on failure. Rows read before a step error stay in `rows`.
 */
#include "effects/res_db.h"

#include <sqlite3.h>

#include "app/trace.h"

namespace {

// The column order is the index order used by the reads below. Filtering and newest-first ordering
// are done in SQL.
constexpr const char* kQuery =
    "SELECT id,   obj_name,   obj_big_local,   obj_small_local,   obj_type,   obj_spe_type\n"
    "FROM lumoUpdate_missions\n"
    "WHERE obj_type IN (1, 4, 5)   AND obj_big_status >= 5   AND obj_small_status >= 5   AND "
    "is_current_version = 1\n"
    "ORDER BY id DESC;";
// The updater writes in short transactions; a read waits this long for one to end.
constexpr int kBusyTimeoutMs = 2000;

// A NULL column gives an empty string, instead of a null pointer handed to std::string.
std::string column_text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

}  // namespace

int lumo_read_res_db(const std::string& path, std::vector<CResRow>& rows) {
    rows.clear();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        lumo_trace("[error] sqlite3 open db file failed\n");
        // sqlite3_open_v2 can return a handle even when it fails, and sqlite3_close accepts null,
        // so the handle is always closed.
        sqlite3_close(db);
        return -1;
    }
    // With a busy timeout, a locked database is retried for up to 2000 ms instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kQuery, -1, &statement, nullptr) != SQLITE_OK) {
        lumo_trace("[error] sqlite3 prepare sql failed\n");
        sqlite3_close(db);
        return -1;
    }
    int step = SQLITE_ROW;
    // The loop ends on SQLITE_DONE or an error code; `step` keeps that code so it can be checked
    // after cleanup.
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        CResRow row;
        row.id = sqlite3_column_int(statement, 0);
        row.name = column_text(statement, 1);
        row.big_local = column_text(statement, 2);
        row.small_local = column_text(statement, 3);
        row.type = sqlite3_column_int(statement, 4);
        row.spe_type = sqlite3_column_int(statement, 5);
        rows.push_back(std::move(row));
    }
    // The statement is finalized before the connection closes, on both the success path and the
    // error path.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (step != SQLITE_DONE) {
        lumo_trace("res.db: reading stopped: %s\n", sqlite3_errstr(step));
        return -1;
    }
    return 0;
}
