// The steps of one gift file (lumo_mission_store.h: 1 download, 2 prepare, 3 clean, 4 promote,
// 5 done). With the temporary file T = <folder><name>.lumo and the final file F = <folder><name>
// (folder "png_flv/" for small files, "gifts/" for big ones):
//   1  download into T; store F as the local path with the ETag
//   2  small: rename T to T.en; big: write T.en scrambled ("viggirl" and the word transform)
//   3  delete F and T
//   4  rename T.en to F
// A failing step leaves the stored step as it is; the mission waits for the next cycle. A
// mission found at step 2 to 4 from an earlier run continues with its stored local path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lumo_mission_store.h"

struct lumo_gift_steps_env {
    std::string data_dir;  // ends with '/'
    // Downloads url into the temporary file; 0 (etag set), LUMO_HTTP_TOKEN_INVALID or another
    // code.
    std::function<int(const std::string& url, const std::string& temp, std::string* etag)> download;
    // Gets a new token after LUMO_HTTP_TOKEN_INVALID; false when the thread is stopping.
    std::function<bool()> renew_token;
};

// Runs the file's steps until step 5 or a failing step. 0 when the file is at step 5 (or
// beyond), -1 otherwise.
int lumo_run_gift_file(MissionStore& store, int64_t id, lumo_gift_file file,
                       const lumo_gift_steps_env& env);

// The local path step 1 gives a file: the URL's file name in the file's folder, or, when
// another gift already has that path, the name with "<gift id>_" in front, so that two gifts
// never overwrite each other. False when the URL has no usable file name.
bool lumo_gift_local_path(MissionStore& store, int64_t id, lumo_gift_file file,
                          const std::string& url, const std::string& data_dir, std::string* local);
