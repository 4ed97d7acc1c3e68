// Helpers of the tests of the panels with stores: the settings of a test with a running service
// (silent microphone, test-pattern camera) and rows counted straight from a store file.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "assistant_test_util.h"
#include "settings/ini_config.h"

namespace lumo_test {

// Points the service at the test's folder and the settings at its Config.ini, with the silent
// microphone and the test-pattern camera.
inline void use_test_devices(const TempDir& dir, CIniConfig& settings) {
    use_test_service(dir);
    settings.load(dir.file("Config.ini"));
    settings.set(CIniKey::audio_input, microphone_of_kind(lumo_capture_kind::silent));
    settings.set(CIniKey::camera, test_pattern_camera());
}

// The number of rows of a table of a store file (-1 when it cannot be read).
inline int stored_rows(const std::string& store, const std::string& table) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, ("SELECT COUNT(*) FROM " + table).c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = std::atoi(values[0]);
                return 0;
            },
            &rows, nullptr);
    }
    sqlite3_close(db);
    return rows;
}

}  // namespace lumo_test
