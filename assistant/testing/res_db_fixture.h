// A resource database as the updater leaves it, for the tests: the mission table with finished
// and unfinished rows of every type (ids 1 to 9).
#pragma once

#include <sqlite3.h>

#include <string>

namespace lumo_test {

// The updater's table with a few rows: finished and unfinished, of every type.
inline bool make_res_db(const std::string& path) {
    sqlite3* db = nullptr;
    // sqlite3_open can hand back a handle even when it fails, so it is closed here too; closing a
    // null handle does nothing.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // The rows vary the type, the two status columns, obj_spe_type and is_current_version; row 8
    // has an empty name and rows 4 and 9 share a name and big file. The ids are given explicitly,
    // so running this a second time on the same file fails on the primary key, and the function
    // then returns false.
    const char* sql =
        "CREATE TABLE IF NOT EXISTS lumoUpdate_missions ("
        " id INTEGER PRIMARY KEY ASC AUTOINCREMENT DEFAULT 1, obj_id INTEGER NOT NULL,"
        " obj_ver INTEGER NOT NULL, obj_name TEXT NOT NULL, obj_type INTEGER NOT NULL,"
        " obj_big TEXT NOT NULL, obj_big_local TEXT DEFAULT '', obj_big_etag TEXT DEFAULT '',"
        " obj_big_status INTEGER DEFAULT 1, obj_small TEXT NOT NULL,"
        " obj_small_local TEXT DEFAULT '', obj_small_etag TEXT DEFAULT '',"
        " obj_small_status INTEGER DEFAULT 1, obj_spe_type INTEGER DEFAULT 0,"
        " obj_level INTEGER NOT NULL DEFAULT 1, obj_is_mission INTEGER DEFAULT 1,"
        " obj_retry INTEGER DEFAULT 3, obj_sort INTEGER DEFAULT 0,"
        " is_current_version INTEGER DEFAULT 1, UNIQUE (obj_id, obj_ver));"
        "INSERT INTO lumoUpdate_missions (id, obj_id, obj_ver, obj_name, obj_type, obj_big,"
        " obj_big_local, obj_big_status, obj_small, obj_small_local, obj_small_status,"
        " obj_spe_type, is_current_version) VALUES"
        " (1, 1, 1, '海边', 1, 'u', '/r/sea.mp4', 6, 'u', '/r/sea.png', 6, 0, 1),"
        " (2, 2, 1, '星光', 4, 'u', '/r/star.png', 5, 'u', '/r/star_s.png', 5, 4, 1),"
        " (3, 3, 1, '边框', 4, 'u', '/r/frame.png', 6, 'u', '/r/frame_s.png', 6, 2, 1),"
        " (4, 4, 1, '掌声', 5, 'u', '/r/clap.wav', 6, 'u', '/r/clap.png', 6, 0, 1),"
        " (5, 5, 1, '笑声', 5, 'u', '/r/laugh.wav', 4, 'u', '/r/laugh.png', 6, 0, 1),"
        " (6, 6, 1, '旧的', 1, 'u', '/r/old.mp4', 6, 'u', '/r/old.png', 6, 0, 0),"
        " (7, 7, 1, '礼物', 2, 'u', '/r/gift.swf', 6, 'u', '/r/gift.png', 6, 0, 1),"
        " (8, 8, 1, '', 5, 'u', '/r/noname.wav', 6, 'u', '/r/n.png', 6, 0, 1),"
        " (9, 9, 1, '掌声', 5, 'u', '/r/clap.wav', 6, 'u', '/r/clap2.png', 6, 0, 1);";
    // sqlite3_exec runs the statements in order and stops at the first error, so made is true only
    // when the table and every row went in; statements run before an error stay applied.
    const bool made = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return made;
}

}  // namespace lumo_test
