// The updater's side of the resource-database hand-over, for the tests: takes "Global\read_DB"
// then "Global\refresh_UI", writes READY, waits until the file GO exists, then (when DB is
// given) adds one finished voice-effect row "late" to the database, releases both mutexes and
// ends. Usage: res_db_holder READY GO [DB]. Exit code 0, or 2 on a failure.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumo_named_object.h"

namespace {

bool take(lumo_named_mutex& mutex, const char* name) {
    if (!lumo_open_ok(mutex.open_or_create(name, false)))
        return false;
    const lumo_wait_result r = mutex.lock(LUMO_INFINITE);
    return r == lumo_wait_result::signalled || r == lumo_wait_result::abandoned;
}

bool add_row(const std::string& db_path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK)
        return false;
    const int rc = sqlite3_exec(
        db,
        "INSERT INTO lumoUpdate_missions (id, obj_id, obj_ver, obj_name, obj_type, obj_big, "
        "obj_big_local, obj_big_status, obj_small, obj_small_local, obj_small_status) VALUES "
        "(99, 99, 1, 'late', 5, 'u', '/tmp/late.wav', 6, 'u', '/tmp/late.png', 6);",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    lumo_named_mutex read_db, refresh_ui;
    if (!take(read_db, "Global\\read_DB") || !take(refresh_ui, "Global\\refresh_UI"))
        return 2;
    { std::ofstream(std::string(argv[1]) + ".part") << "ready"; }
    std::rename((std::string(argv[1]) + ".part").c_str(), argv[1]);
    while (!std::filesystem::exists(argv[2]))
        usleep(10000);
    if (argc > 3 && !add_row(argv[3]))
        return 2;
    refresh_ui.unlock();
    read_db.unlock();
    return 0;
}
