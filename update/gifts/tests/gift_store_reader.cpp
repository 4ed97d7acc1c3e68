// gift_store_reader DB ROUNDS MIN_ROWS
// Reads the assistant's copy of the mission store ROUNDS times as the desktop program does:
// "Global\read_DB", then "Global\refresh_UI", then its query. Exits 0 when every round opened a
// whole database that answered the query with at least MIN_ROWS rows, 1 otherwise.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lumo_mission_handover.h"

namespace {

constexpr const char* kDesktopQuery =
    "SELECT id,   obj_name,   obj_big_local,   obj_small_local,   obj_type,   obj_spe_type\n"
    "FROM lumoUpdate_missions\n"
    "WHERE obj_type IN (1, 4, 5)   AND obj_big_status >= 5   AND obj_small_status >= 5   AND "
    "is_current_version = 1\n"
    "ORDER BY id DESC;";

// Rows of the query, -1 when the database cannot be read.
int read_rows(const std::string& path) {
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        SQLite::Statement check(db, "PRAGMA quick_check;");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok")
            return -1;
        SQLite::Statement query(db, kDesktopQuery);
        int rows = 0;
        while (query.executeStep())
            ++rows;
        return rows;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "read %s: %s\n", path.c_str(), error.what());
        return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string path = argv[1];
    const int rounds = std::atoi(argv[2]);
    const int min_rows = std::atoi(argv[3]);
    for (int round = 0; round < rounds; ++round) {
        lumo_named_mutex_hold read_db("Global\\read_DB");
        lumo_named_mutex_hold refresh_ui("Global\\refresh_UI");
        if (!read_db.owned() || !refresh_ui.owned())
            return 1;
        const int rows = read_rows(path);
        if (rows < min_rows) {
            std::fprintf(stderr, "round %d: %d rows\n", round, rows);
            return 1;
        }
    }
    return 0;
}
