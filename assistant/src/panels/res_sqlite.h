// CResSqlite: the store of recordings, the SQLite file "sql" in the data folder with its table
// `record` (and an unused table `version`). Rows are keyed by their `id`; every value is bound,
// never written into the statement's text. The in-memory list holds the rows newest first.
// A store without a database path (no data folder) logs "sql文件路径获取失败" and does nothing.
// A failing statement logs its operation's prefix and SQLite's text. UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// One recording.
struct CRecordRow {
    int64_t id = 0;
    std::string file_name;
    std::string file_path;
    std::string file_type;  // category
    int64_t file_size = 0;  // KB
    int file_time = 0;      // seconds
    std::string md5;        // 32 lower-case hex digits
};

class CResSqlite {
public:
    // The category of every new recording, and the three the presenter files them under.
    static constexpr const char* kNewCategory = "主播类型";
    static const char* category(int index);

    CResSqlite() = default;
    ~CResSqlite();
    CResSqlite(const CResSqlite&) = delete;
    CResSqlite& operator=(const CResSqlite&) = delete;

    // Opens (creating) "<data_dir>sql", creates both tables and reads every row newest first.
    // An empty or missing data_dir disables the store. False when it cannot be used.
    bool load(const std::string& data_dir);
    const std::string& path() const { return path_; }
    const std::vector<CRecordRow>& records() const { return records_; }

    // Adds a row (its id is set) at the front of the list. The id, or -1.
    int64_t add(CRecordRow& row);
    // New name, path, category and MD5 of the row `id`.
    bool update(int64_t id, const std::string& name, const std::string& path,
                const std::string& type, const std::string& md5);
    bool remove(int64_t id);
    bool remove_all();
    std::optional<CRecordRow> query(int64_t id);
    // The category of the row `id`; empty when there is none.
    std::string category_of(int64_t id);

private:
    bool ready() const;
    bool create_tables();
    bool read_all();

    std::string path_;
    sqlite3* db_ = nullptr;
    std::vector<CRecordRow> records_;
};
