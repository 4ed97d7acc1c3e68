// Reading the updater's resource database ("histroy/res.db", table lumoUpdate_missions): the
// finished resources of the current version, newest first. Plain reading; the caller holds the
// updater's mutexes (CResDbWatch).
#pragma once

#include <string>
#include <vector>

// One finished resource.
struct CResRow {
    int id = 0;
    std::string name;
    std::string big_local;    // the media file (picture, video or sound)
    std::string small_local;  // the thumbnail picture
    int type = 0;             // 1 background, 4 special effect, 5 voice effect
    int spe_type = 0;         // kind of a special effect (4: effect picture)
};

// Reads the rows of types 1, 4 and 5 whose two files are in place. 0, or -1 with the log line
// "[error] sqlite3 open db file failed" or "[error] sqlite3 prepare sql failed".
int lumo_read_res_db(const std::string& path, std::vector<CResRow>& rows);
