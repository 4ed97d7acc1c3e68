// The saved publish targets: "publish.ini" in the data folder.
//
//   [target]
//   url=rtmp://live.example.net/app
//   key=the-stream-key
//
// One [target] section per target, in order. The keys are secrets: the file is written with mode
// 0600 (replaced whole through a temporary file of the same mode) and never logged.
#pragma once

#include <string>
#include <vector>

struct lumo_publish_target {
    std::string url;
    std::string key;  // empty when the URL holds it
};

extern const char LUMO_PUBLISH_TARGETS_FILE[];  // "publish.ini"

// Reads the targets; a missing file is no targets. False (with a log line) when it cannot be read.
bool lumo_load_publish_targets(const std::string& path, std::vector<lumo_publish_target>& out);
// Writes the targets with mode 0600. False (with a log line) when a value holds a line break or
// the file cannot be written; the old file then stays.
bool lumo_save_publish_targets(const std::string& path,
                               const std::vector<lumo_publish_target>& targets);
