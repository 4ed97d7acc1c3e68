// The mission store: "res.db" (SQLite), table lumoUpdate_missions, one row per gift and version
// with the download steps of its big file (the animation) and its small file (the preview).
//
// Every value reaches SQL through a bound parameter of a prepared statement; nothing from the
// web server becomes part of a statement's text. All calls are safe from several threads (one
// lock inside); the gift synchronisation is the only writer. Nothing throws: errors are -1 (or
// false / empty) with a log line.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

// One entry of the web server's gift list.
struct lumo_gift_entry {
    int64_t id = 0;
    int64_t version = 0;
    int type = 0;     // 1 AR, 2 2D, 3 3D, 4 special effect (5 voice effect)
    int subtype = 0;  // special-effect kind 1 to 5 (type 4 only)
    int level = 1;    // popularity 1 to 5
    std::string big_url;
    std::string small_url;
    std::string name;
};

// Which of a gift's two files.
enum class lumo_gift_file { small, big };

// Steps of a file (obj_big_status / obj_small_status).
constexpr int LUMO_STEP_DOWNLOAD = 1;  // to download
constexpr int LUMO_STEP_PREPARE = 2;   // in the temporary file; local path and ETag stored
constexpr int LUMO_STEP_CLEAN = 3;     // prepared copy (".en") written
constexpr int LUMO_STEP_PROMOTE = 4;   // temporary file removed
constexpr int LUMO_STEP_DONE = 5;      // final file in place
constexpr int LUMO_STEP_REPORTED = 6;  // registered for the assistant

// What registration needs of a finished mission.
struct lumo_mission_item {
    std::string name;
    std::string big_local;
    std::string small_local;
    int type = 0;
    int spe_type = 0;
};

// (gift id, version) pairs of the server's current list.
using lumo_gift_keys = std::set<std::pair<int64_t, int64_t>>;

class MissionStore {
public:
    MissionStore();
    ~MissionStore();
    MissionStore(const MissionStore&) = delete;
    MissionStore& operator=(const MissionStore&) = delete;

    // Opens (creates) the database at path: up to three tries, a file that is not a database is
    // deleted and made anew; the table is created, an old table gains is_current_version, and
    // every statement is prepared. 0 or -1.
    int open(const std::string& path);
    void close();
    bool is_open() const;
    const std::string& path() const { return path_; }

    // Start of a cycle: no row is a mission any more (obj_is_mission 0, obj_retry 3).
    int begin_cycle();
    // Renews the mission of the gift's (id, version), or inserts a new one. 0 or -1.
    int put_gift(const lumo_gift_entry& gift);
    // Exactly the listed pairs get is_current_version 1, every other row 0 (an empty list
    // clears them all). One transaction. 0 or -1.
    int mark_current(const lumo_gift_keys& keys);
    // obj_sort by type: 2D 1, 3D 2, AR 3, special effects 4. 0 or -1.
    int sort_by_type();

    // Ids of the missions whose file of that kind is at most at step 5, by obj_sort then
    // obj_level.
    std::vector<int64_t> missions(lumo_gift_file file);
    // Ids whose two files are at step 5.
    std::vector<int64_t> finished();

    int read_step(int64_t id, lumo_gift_file file, int* step);
    int read_url(int64_t id, lumo_gift_file file, std::string* url);
    // The stored local path of the file (empty before its download).
    int read_local(int64_t id, lumo_gift_file file, std::string* local);
    int store_file(int64_t id, lumo_gift_file file, const std::string& local,
                   const std::string& etag);
    int set_step(int64_t id, lumo_gift_file file, int step);
    int read_item(int64_t id, lumo_mission_item* item);
    // Both steps to 6.
    int mark_reported(int64_t id);
    // True when another gift (obj_id other than gift_id) has local as one of its files.
    bool local_taken(const std::string& local, int64_t gift_id);
    // The gift id of a mission, -1 when none.
    int64_t gift_of(int64_t id);

    // Writes a consistent copy of the whole database to target with SQLite's backup API.
    int backup_to(const std::string& target);

private:
    struct statements;
    int try_open(const std::string& path, bool* not_a_database);
    int upgrade_schema();
    int prepare_statements();
    // Runs statement text once; 0 or -1 with a log line.
    int run(const char* sql);

    mutable std::mutex mutex_;
    std::string path_;
    std::unique_ptr<SQLite::Database> db_;
    std::unique_ptr<statements> statements_;
};
