/*
 * Keeps the song list both in songs_ and in the table mus_history. load() fills songs_ from the
 * table. add, remove and clear update songs_ and write the table only when its file already
 * exists, passing the SQL text itself as the log label. path is the primary key, so the table
 * holds each path at most once.
 */
#include "stores/mus_history.h"

#include <algorithm>
#include <filesystem>

#include "app/trace.h"

namespace {
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS mus_history(path TEXT PRIMARY KEY NOT NULL);";
constexpr const char* kLoad = "SELECT path FROM mus_history";
constexpr const char* kAdd = "INSERT INTO mus_history VALUES(?);";
constexpr const char* kRemove = "DELETE FROM mus_history WHERE path=?;";
constexpr const char* kClear = "DELETE FROM mus_history";

bool is_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}
}  // namespace

CMusHistory::CMusHistory(std::string store_path) : store_(std::move(store_path)) {}

bool CMusHistory::load() {
    songs_.clear();
    if (!store_.enabled()) {
        lumo_trace("mus文件路径获取失败\n");
        return false;
    }
    std::vector<CStoreFile::Row> rows;
    if (!store_.create(kCreate, "CMusHistory::load()") ||
        !store_.query(kLoad, {}, "CMusHistory::load()", rows))
        return false;
    for (const CStoreFile::Row& row : rows) {
        // Because of the file check, the row of a moved or deleted song stays in the table but not
        // in the list.
        if (!row.empty() && is_file(row[0]))
            songs_.push_back(row[0]);
    }
    return true;
}

bool CMusHistory::contains(const std::string& path) const {
    return std::find(songs_.begin(), songs_.end(), path) != songs_.end();
}

bool CMusHistory::add(const std::string& path) {
    if (contains(path) || !is_file(path))
        return false;
    // The table is written only when the store file exists; the write's outcome does not change
    // what add returns or whether the song joins songs_.
    if (store_.exists())
        store_.exec(kAdd, {path}, kAdd);
    songs_.push_back(path);
    return true;
}

void CMusHistory::remove(const std::string& path) {
    // Erases every copy of the path from the list.
    songs_.erase(std::remove(songs_.begin(), songs_.end(), path), songs_.end());
    if (store_.exists())
        store_.exec(kRemove, {path}, kRemove);
}

void CMusHistory::clear() {
    songs_.clear();
    if (store_.exists())
        store_.exec(kClear, {}, kClear);
}
