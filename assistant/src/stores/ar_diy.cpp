/*
 * Stores the presenter's own background videos in the SQLite table ar through CStoreFile. load()
 * creates the table and copies every row into items_. add, remove and clear change only the table,
 * so items_ reflects them after the next load(). exists() is the check to make before adding,
 * since add() itself inserts without checking.
 */
#include "stores/ar_diy.h"

#include "app/trace.h"

namespace {
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS ar(\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 1, -- 索引\n"
    "  thumbnail TEXT NOT NULL DEFAULT '', -- 缩略图路径\n"
    "  video TEXT NOT NULL DEFAULT '', -- 视频路径\n"
    "  md5 TEXT NOT NULL DEFAULT '' -- md5\n"
    ");";
constexpr const char* kLoad = "SELECT thumbnail, video, md5 FROM ar ORDER BY id";
constexpr const char* kExists = "SELECT COUNT(md5) FROM ar WHERE md5=?";
constexpr const char* kAdd = "INSERT INTO ar(thumbnail, video, md5) VALUES(?,?,?)";
constexpr const char* kRemove = "DELETE FROM ar WHERE md5=?";
constexpr const char* kClear = "DELETE FROM ar";
}  // namespace

CAR_DIY::CAR_DIY(std::string store_path) : store_(std::move(store_path)) {}

bool CAR_DIY::usable() const {
    // Logged on every call while the path is empty.
    if (!store_.enabled())
        lumo_trace("sql文件路径获取失败\n");
    return store_.enabled();
}

bool CAR_DIY::load() {
    items_.clear();
    std::vector<CStoreFile::Row> rows;
    if (!usable() || !store_.create(kCreate, "CAR_DIY::load()") ||
        !store_.query(kLoad, {}, "CAR_DIY::load()", rows))
        return false;
    for (CStoreFile::Row& row : rows) {
        // A row with any other number of columns is skipped.
        if (row.size() == 3)
            items_.push_back({std::move(row[0]), std::move(row[1]), std::move(row[2])});
    }
    return true;
}

bool CAR_DIY::exists(const std::string& md5) const {
    std::vector<CStoreFile::Row> rows;
    if (!usable() || !store_.query(kExists, {md5}, "CAR_DIY::exists", rows) || rows.empty())
        return true;
    return rows[0][0] != "0";
}

bool CAR_DIY::add(const CARItem& item) {
    return usable() &&
           store_.exec(kAdd, {item.thumbnail, item.video, item.md5}, "CAR_DIY::addItem");
}

bool CAR_DIY::remove(const std::string& md5) {
    // Deletes every row with this MD5.
    return usable() && store_.exec(kRemove, {md5}, "CAR_DIY::deleteItem");
}

bool CAR_DIY::clear() {
    // AUTOINCREMENT keeps counting after the rows are deleted, so later rows never reuse an
    // earlier id.
    return usable() && store_.exec(kClear, {}, "CAR_DIY::clean");
}
